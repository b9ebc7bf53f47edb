#include "platform/linux/x11_screen_saver.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace noctavo::platform {

void XcbDisconnect::operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }

XScreenSaverSuspension::~XScreenSaverSuspension() {
    // Closing the connection alone would resume the saver too; saying so first and
    // waiting for the server's answer makes it act before the release returns.
    xcb_connection_t* c = connection_.get();
    xcb_screensaver_suspend(c, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

std::unique_ptr<XScreenSaverSuspension> suspend_x_screen_saver() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    XcbConnectionPtr connection(xcb_connect(display, nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c) != 0) return nullptr;
    // A request to an extension the server lacks would close the connection: ask first.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (extension == nullptr || extension->present == 0) return nullptr;
    xcb_generic_error_t* error = xcb_request_check(c, xcb_screensaver_suspend_checked(c, 1));
    if (error != nullptr) {
        free(error);
        return nullptr;
    }
    if (xcb_connection_has_error(c) != 0) return nullptr;
    return std::make_unique<XScreenSaverSuspension>(std::move(connection));
}

}  // namespace noctavo::platform
