#pragma once
// What the program's commands, the tray menu and the command line reach of the
// application shell besides the core's desktop services: the window, the event loop,
// the URL opener, the shortcut and autostart facilities and the self-update facility.
// All of it is called on the main thread unless said otherwise.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/ports/hotkeys.h"

namespace noctavo {

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Window "main": restore, show and focus; hide. A missing window makes them no-ops.
    virtual void show_main_window() = 0;
    virtual void hide_main_window() = 0;

    // Ends the event loop; the process then ends with `exit_code`.
    virtual void quit(int exit_code) = 0;

    // Hands `url` to the desktop's default handler (the browser for a web address).
    virtual Status open_url(std::string_view url) = 0;

    virtual HotkeyFacility& hotkeys() = 0;

    // The autostart registration facility.
    virtual Result<bool> autostart_enabled() = 0;
    virtual Result<bool> apply_autostart(bool on) = 0;

    // The two update commands run off the main thread; `done` is called on the main
    // thread. check: the newer version's text or none, never a failure. install: on
    // success the process ends and `done` is never called.
    virtual void check_update(std::function<void(std::optional<std::string>)> done) = 0;
    virtual void install_update(std::function<void(Status)> done) = 0;

    // Whether the full-screen rule can see full-screen windows on this desktop.
    virtual bool fullscreen_supported() = 0;
};

}  // namespace noctavo
