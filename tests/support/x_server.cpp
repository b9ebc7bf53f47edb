#include "support/x_server.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "handles/fd.h"
#include "support/private_buses.h"

namespace noctavo::test {
namespace {

// Openbox names itself on the root window early in its start, before it manages windows
// as a running window manager would (a window mapped then may lose the states it asked
// for). The command it runs once started sets this property: from then on it is ready.
constexpr const char* kStartedProperty = "_TEST_WINDOW_MANAGER_STARTED";

bool window_manager_ready(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(c)) {
        auto atom_reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(kStartedProperty)), kStartedProperty), nullptr);
        if (atom_reply && atom_reply->atom != XCB_NONE) {
            xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom_reply->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            ready = prop && xcb_get_property_value_length(prop) == 4;
            free(prop);
        }
        free(atom_reply);
    }
    xcb_disconnect(c);
    return ready;
}

}  // namespace

XServer::XServer(bool with_window_manager, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    xvfb_ =
        std::make_unique<ChildProcess>(ChildProcess::spawn({"Xvfb", "-displayfd", std::to_string(write_end.get()),
                                                            "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}));
    write_end.reset();  // Xvfb's copy is the only writer left
    std::string number;
    char buf[64];
    ssize_t n;
    while ((n = read(read_end.get(), buf, sizeof buf)) > 0) {
        number.append(buf, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos) break;
    }
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    // The first key that xdotool sends makes the server's test keyboard the one in use,
    // and every client then hears that the keymap changed: one that has grabbed a shortcut
    // (keybinder does) lets its grab go and takes it again, and a press that the server
    // handles in between reaches the focused window instead. One key sent here, before any
    // client connects, makes that change once and for all.
    run_and_capture({"xdotool", "key", "shift"});
    if (with_window_manager) {
        const std::string started =
            std::string("xprop -root -f ") + kStartedProperty + " 32c -set " + kStartedProperty + " 1";
        wm_ = std::make_unique<ChildProcess>(
            ChildProcess::spawn({"openbox", "--sm-disable", "--startup", started}, {"DISPLAY=" + display_}));
        if (!wait_until([&] { return window_manager_ready(display_); }, std::chrono::seconds(15)))
            throw std::runtime_error("openbox did not start");
    }
}

XServer::~XServer() {
    wm_.reset();
    xvfb_.reset();
}

void XServer::screenshot(const std::string& png_path) const {
    run_and_capture({"import", "-display", display_, "-window", "root", png_path});
}

}  // namespace noctavo::test
