#include "core/commands/user_actions.h"

#include <limits>

#include "core/app/session_actions.h"
#include "core/tray/menu_ids.h"

namespace noctavo {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

void run_cli_action(const CommandContext& context, const CliAction& action) {
    switch (action.kind) {
        case CliAction::Kind::activate:
            (void)start_session(context.app, action.minutes);
            break;
        case CliAction::Kind::deactivate:
            (void)deactivate_session(context.app);
            break;
        case CliAction::Kind::toggle:
            toggle_session(context.app);
            break;
    }
}

void on_second_instance(const CommandContext& context, const std::vector<std::string>& args, const std::string&) {
    if (const auto action = parse_cli_args(args)) {
        run_cli_action(context, *action);
    } else {
        context.shell->show_main_window();
    }
}

std::optional<std::uint32_t> parse_menu_minutes(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

void on_menu_event(const CommandContext& context, const std::string& item_id) {
    if (item_id == kMenuOpen) {
        context.shell->show_main_window();
    } else if (item_id == kMenuQuit) {
        quit_app(context);
    } else if (item_id == kMenuToggle) {
        toggle_session(context.app);
    } else if (item_id == kMenuDonate) {
        (void)open_donate(context);
    } else if (starts_with(item_id, kMenuTimerPrefix)) {
        if (const auto minutes = parse_menu_minutes(std::string_view(item_id).substr(kMenuTimerPrefix.size()))) {
            (void)start_session(context.app, *minutes);
        }
    } else if (starts_with(item_id, kMenuExtendPrefix)) {
        if (const auto minutes = parse_menu_minutes(std::string_view(item_id).substr(kMenuExtendPrefix.size()))) {
            (void)extend_session(context.app, *minutes);
        }
    }
}

void on_tray_icon_event(const CommandContext& context, const TrayIconEvent& event) {
    // Every release of the left button toggles, those of a double click too: nothing
    // tells a single click from the first half of a double one.
    if (event.kind == TrayIconEvent::Kind::click && event.button == MouseButton::left &&
        event.state == ButtonState::released) {
        toggle_session(context.app);
    } else if (event.kind == TrayIconEvent::Kind::double_click && event.button == MouseButton::left) {
        context.shell->show_main_window();
    }
}

}  // namespace noctavo
