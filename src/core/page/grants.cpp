#include "core/page/grants.h"

#include <algorithm>

namespace noctavo {

bool is_program_command(std::string_view name) {
    return std::find(kProgramCommands.begin(), kProgramCommands.end(), name) != kProgramCommands.end();
}

Grants default_grants() {
    // The page subscribes to its three events and reads and trims its own memory, and
    // nothing more; updates, autostart and hiding the window go through the program's own
    // commands. Every other facility
    // command (window control, notifications, shortcuts, URL opening, self-update) stays
    // closed so that a script injected into the page cannot reach it.
    return Grants{{
        {std::string(kEventSubscribe), "main"},
        {std::string(kEventUnsubscribe), "main"},
        {std::string(kPageRecall), "main"},
        {std::string(kPageForget), "main"},
    }};
}

CommandCheck check_command(const Grants& grants, std::string_view window_label, bool embedded_origin,
                           std::string_view command) {
    const bool shell_command = command.find(':') != std::string_view::npos;
    CommandCheck result;
    result.kind = shell_command ? CommandKind::shell : CommandKind::program;
    const std::string name(command);
    if (!embedded_origin) {
        result.error = "Command " + name + " not allowed: the calling content is not the embedded page";
        return result;
    }
    if (!shell_command) {
        if (is_program_command(command)) {
            result.allowed = true;
        } else {
            result.error = "Command " + name + " not found";
        }
        return result;
    }
    const bool granted = std::any_of(grants.entries.begin(), grants.entries.end(),
                                     [&](const Grant& g) { return g.command == command && g.window == window_label; });
    if (granted) {
        result.allowed = true;
    } else {
        result.error = "Command " + name + " not allowed for window " + std::string(window_label);
    }
    return result;
}

}  // namespace noctavo
