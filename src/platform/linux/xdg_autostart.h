#pragma once
// Autostart on Linux. An ordinary install keeps an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/com.quoxalabs.noctavo.desktop, whose Exec runs this program's
// own file with "--hidden". A Flatpak install (the sandbox has /.flatpak-info) asks the
// background portal instead, which keeps the host's entry for it.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/ports/autostart.h"

namespace noctavo::platform {

inline constexpr std::string_view kAutostartEntryName = "com.quoxalabs.noctavo.desktop";

// `flatpak_info` is the file whose presence means "packaged"; tests point it elsewhere.
// `portal_answer_timeout` bounds the wait for the portal's answer, which may come only
// after the user has answered a dialog; past it the request fails.
std::shared_ptr<AutostartPlatform> make_xdg_autostart(
    std::string flatpak_info = "/.flatpak-info",
    std::chrono::milliseconds portal_answer_timeout = std::chrono::minutes(2));

// $XDG_CONFIG_HOME (when absolute), else $HOME/.config, then "/autostart/" and the entry name.
// Read on every call: the environment decides, not a value cached at start-up.
std::string autostart_entry_path();

// One argument of an Exec line as the desktop entry format wants it: quoted when it holds
// a reserved character (with ", `, $ and \ escaped inside the quotes), and "%" doubled.
std::string quote_exec_argument(std::string_view argument);

}  // namespace noctavo::platform
