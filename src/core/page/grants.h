#pragma once

// Which commands the page may call. The program's own commands are always open to
// the embedded page; a command of one of the shell's facilities ("facility:command")
// needs a grant that names it for the calling window. Remote content gets nothing.
// Any name with a ":" is a shell command; the program's own names never have one.
// The shell runs check_command on every message before anything native acts on it.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace noctavo {

// The program's eighteen commands, matched exactly (letter case counts).
inline constexpr std::array<std::string_view, 18> kProgramCommands = {
    "get_state",     "activate",     "deactivate",     "extend_session", "get_settings", "save_settings",
    "get_stats",     "running_apps", "installed_apps", "list_volumes",   "system_info",  "autostart_enabled",
    "set_autostart", "check_update", "install_update", "open_donate",    "hide_to_tray", "quit_app"};

bool is_program_command(std::string_view name);

// Shell facility commands are named "plugin:<facility>|<command>"; these two are the
// ones the page sends, to subscribe to an event and to end the subscription.
inline constexpr std::string_view kEventSubscribe = "plugin:event|listen";
inline constexpr std::string_view kEventUnsubscribe = "plugin:event|unlisten";
// The page's memory, which the shell keeps while the window's page is released and
// rebuilt: read it back, and put away a part the user dismissed.
inline constexpr std::string_view kPageRecall = "plugin:page|recall";
inline constexpr std::string_view kPageForget = "plugin:page|forget";

// One granted shell command for the windows whose label matches `window`.
struct Grant {
    std::string command;
    std::string window;
};

struct Grants {
    std::vector<Grant> entries;
};

// The grant table as configured: the event subscription pair and the page's memory, for
// window "main".
Grants default_grants();

enum class CommandKind { program, shell };

struct CommandCheck {
    bool allowed = false;
    CommandKind kind = CommandKind::program;
    std::string error;  // why it was refused; empty when allowed
};

// `embedded_origin`: the calling content was served from the embedded page's own
// origin. Refusals carry a text meant for the page; nothing in the program changes.
CommandCheck check_command(const Grants& grants, std::string_view window_label, bool embedded_origin,
                           std::string_view command);

}  // namespace noctavo
