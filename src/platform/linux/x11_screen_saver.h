#pragma once
// The X server's own screen saver. Window managers without a screen-saver service (i3,
// Openbox and the like) leave blanking to the server, which blanks after its own
// time-out and, through DPMS, turns the display off, whatever D-Bus inhibitors say.
#include <memory>
#include <utility>

struct xcb_connection_t;

namespace noctavo::platform {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const;
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// While it lives, the server's screen saver is suspended (MIT-SCREEN-SAVER), which on
// current servers also keeps DPMS from turning the display off. The suspension belongs
// to a connection of its own: destroying the object resumes the saver and closes it, and
// the server drops the suspension by itself if the process dies. Safe to destroy on any
// thread.
class XScreenSaverSuspension {
public:
    explicit XScreenSaverSuspension(XcbConnectionPtr connection) : connection_(std::move(connection)) {}
    ~XScreenSaverSuspension();
    XScreenSaverSuspension(const XScreenSaverSuspension&) = delete;
    XScreenSaverSuspension& operator=(const XScreenSaverSuspension&) = delete;

private:
    XcbConnectionPtr connection_;
};

// Suspends the saver of the display that DISPLAY names; nullptr when there is no such
// display, it cannot be reached, or its server lacks the extension.
std::unique_ptr<XScreenSaverSuspension> suspend_x_screen_saver();

}  // namespace noctavo::platform
