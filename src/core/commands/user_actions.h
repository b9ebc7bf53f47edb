#pragma once

// What the user's gestures outside the page do: a command-line verb (first launch or a
// second one), a pick in the tray menu, a click on the tray icon. Every result and error
// of the action they call is dropped: there is nobody to show it to.

#include <string>
#include <vector>

#include "core/commands/cli_args.h"
#include "core/commands/commands.h"
#include "core/ports/tray_icon.h"

namespace noctavo {

void run_cli_action(const CommandContext& context, const CliAction& action);

// A second launch's arguments: a verb is carried out, and without one the window comes
// up. The working directory is not used.
void on_second_instance(const CommandContext& context, const std::vector<std::string>& args, const std::string& cwd);

void on_menu_event(const CommandContext& context, const std::string& item_id);
void on_tray_icon_event(const CommandContext& context, const TrayIconEvent& event);

// The minutes after "timer:" or "extend:": an optional "+", then one or more ASCII
// digits, at most 4,294,967,295; anything else is none.
std::optional<std::uint32_t> parse_menu_minutes(std::string_view text);

}  // namespace noctavo
