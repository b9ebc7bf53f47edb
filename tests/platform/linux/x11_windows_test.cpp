// Windows and full-screen state on a real X server (Xvfb), with and without a window
// manager, using windows the test creates itself.
#include "platform/linux/x11_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "core/rules/catalogues.h"
#include "platform/fake/fake_desktop.h"
#include "platform/linux/proc_process_table.h"
#include "support/child_process.h"
#include "support/x_server.h"

namespace noctavo::platform {
namespace {

using test::ChildProcess;
using test::wait_until;
using test::XServer;

// A client connection of the test's own that makes windows the way applications do.
class Client {
public:
    explicit Client(const std::string& display) : conn_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(conn_)) throw std::runtime_error("cannot connect to " + display);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~Client() { xcb_disconnect(conn_); }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r->atom;
        std::free(r);
        return a;
    }

    struct Options {
        std::string title;
        std::uint32_t pid = 0;
        xcb_window_t transient_for = XCB_NONE;
        bool fullscreen = false;
        bool map = true;
        std::string wm_class;  // class part
        // An id of this client's that is free again (its window was destroyed), as the
        // server lets a client use it once more; none: a fresh one.
        xcb_window_t reuse = XCB_NONE;
    };

    xcb_window_t create(const Options& o) {
        const xcb_window_t w = o.reuse != XCB_NONE ? o.reuse : xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!o.title.empty()) {
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                                o.title.size(), o.title.data());
        }
        if (o.pid) {
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &o.pid);
        }
        if (o.transient_for) {
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &o.transient_for);
        }
        if (!o.wm_class.empty()) {
            const std::string both = "inst" + std::string(1, '\0') + o.wm_class + std::string(1, '\0');
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, both.size(),
                                both.data());
        }
        if (o.fullscreen) {
            const xcb_atom_t fs = atom("_NET_WM_STATE_FULLSCREEN");
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &fs);
        }
        if (o.map) xcb_map_window(conn_, w);
        xcb_flush(conn_);
        return w;
    }

    void set_title(xcb_window_t w, const std::string& title) {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                            title.data());
        xcb_flush(conn_);
    }
    void unmap(xcb_window_t w) {
        xcb_unmap_window(conn_, w);
        xcb_flush(conn_);
    }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(conn_, w);
        xcb_flush(conn_);
    }
    // What a window manager keeps on the root window, set by the test in its place.
    void set_root_property(const char* name, xcb_atom_t type, const std::vector<std::uint32_t>& values) {
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, atom(name), type, 32,
                            static_cast<std::uint32_t>(values.size()), values.data());
        xcb_flush(conn_);
    }
    // How many values the root window's property holds; 0 when it has none.
    std::uint32_t root_property_length(const char* name) {
        auto* r =
            xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, root_, atom(name), XCB_ATOM_ANY, 0, 0), nullptr);
        const std::uint32_t length = r != nullptr ? r->bytes_after / 4 : 0;
        std::free(r);
        return length;
    }
    void delete_root_property(const char* name) {
        xcb_delete_property(conn_, root_, atom(name));
        xcb_flush(conn_);
    }
    // Asks the window manager to minimise, as a task bar would.
    void iconify(xcb_window_t w) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = atom("WM_CHANGE_STATE");
        e.data.data32[0] = 3;  // IconicState
        xcb_send_event(conn_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(conn_);
    }

private:
    xcb_connection_t* conn_;
    xcb_window_t root_;
};

Client::Options with(std::string title, std::uint32_t pid, const std::function<void(Client::Options&)>& more = {}) {
    Client::Options o;
    o.title = std::move(title);
    o.pid = pid;
    if (more) more(o);
    return o;
}

std::set<std::uint32_t> pids(X11Windows& x) {
    std::set<std::uint32_t> out;
    for (const auto& w : x.windowed_processes()) out.insert(w.pid);
    return out;
}

class X11WithWindowManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new XServer(true);
        // The window manager drops map requests that arrive while it is still starting:
        // wait until it manages a window of ours.
        Client client(server_->display());
        X11Windows x(server_->display());
        for (int attempt = 0; attempt < 5; ++attempt) {
            const xcb_window_t probe = client.create(with("probe", 1));
            const bool managed = wait_until([&] { return pids(x).contains(1); }, std::chrono::seconds(2));
            client.destroy(probe);
            if (managed) break;
        }
        wait_until([&] { return pids(x).empty(); });
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // The next test's client gets the id base of this test's, so its first window may take
    // the id of one of ours that the window manager has not let go of yet; the manager's
    // late clean-up of the old window would then strip the new one. The manager clears a
    // window's properties before it takes the window off _NET_CLIENT_LIST, and the server
    // applies requests in order: once the list is empty, nothing of ours is left to clean.
    void TearDown() override {
        Client root(server_->display());
        EXPECT_TRUE(wait_until([&] { return root.root_property_length("_NET_CLIENT_LIST") == 0; }))
            << "the window manager still manages windows of this test";
    }
    static XServer* server_;
};
XServer* X11WithWindowManager::server_ = nullptr;

TEST_F(X11WithWindowManager, CountsTitledUnownedShownWindows) {
    Client client(server_->display());
    X11Windows x(server_->display());
    const xcb_window_t main = client.create(with("Main", 4001, [&](Client::Options& o) { o.wm_class = "MainApp"; }));
    client.create(with("", 4002));
    client.create(with("Dialog", 4003, [&](Client::Options& o) { o.transient_for = main; }));
    client.create(with("Never shown", 4004, [&](Client::Options& o) { o.map = false; }));
    const xcb_window_t later = client.create(with("", 4005));
    const xcb_window_t minimised = client.create(with("Minimised", 4006));

    ASSERT_TRUE(wait_until([&] { return pids(x) == std::set<std::uint32_t>{4001, 4006}; }));
    const auto listed = x.windowed_processes();
    const auto it = std::find_if(listed.begin(), listed.end(), [](const auto& w) { return w.pid == 4001; });
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->window_class, "MainApp");

    // A title set later makes the window count; a minimised window still counts.
    client.set_title(later, "Now titled");
    client.iconify(minimised);
    EXPECT_TRUE(wait_until([&] { return pids(x) == std::set<std::uint32_t>{4001, 4005, 4006}; }));

    // Hidden and closed windows stop counting.
    client.unmap(later);
    client.destroy(main);
    EXPECT_TRUE(wait_until([&] { return pids(x) == std::set<std::uint32_t>{4006}; }));
}

TEST_F(X11WithWindowManager, NothingChangedCostsNoRoundTrip) {
    Client client(server_->display());
    X11Windows x(server_->display());
    for (std::uint32_t i = 0; i < 20; ++i) {
        std::string title = "W";
        title += std::to_string(i);
        client.create(with(std::move(title), 5000 + i));
    }
    ASSERT_TRUE(wait_until([&] { return pids(x).size() >= 20; }));
    // The window manager keeps setting properties for a moment (focus, states); those are
    // real changes. Once it is done, reading costs nothing.
    unsigned long last = x.round_trips();
    int quiet_polls = 0;
    ASSERT_TRUE(wait_until([&] {
        x.windowed_processes();
        x.fullscreen_active();
        quiet_polls = x.round_trips() == last ? quiet_polls + 1 : 0;
        last = x.round_trips();
        return quiet_polls >= 15;
    }));
    const unsigned long before = x.round_trips();
    for (int i = 0; i < 10; ++i) {
        x.windowed_processes();
        x.fullscreen_active();
    }
    EXPECT_EQ(x.round_trips(), before);
}

TEST_F(X11WithWindowManager, FullScreenWindowInFront) {
    Client client(server_->display());
    X11Windows x(server_->display());
    EXPECT_TRUE(x.fullscreen_supported());
    client.create(with("Plain", 6001));
    // Give the window manager time to focus it; it must not read as full screen.
    wait_until([&] { return pids(x).contains(6001); });
    EXPECT_FALSE(x.fullscreen_active());
    const xcb_window_t video = client.create(with("Video", 6002, [&](Client::Options& o) { o.fullscreen = true; }));
    EXPECT_TRUE(wait_until([&] { return x.fullscreen_active(); }));
    client.destroy(video);
    EXPECT_TRUE(wait_until([&] { return !x.fullscreen_active(); }));
}

// Openbox leaves the id of the last window that closed as the active one: a destroyed
// window is in front of nothing.
TEST_F(X11WithWindowManager, TheLastFullScreenWindowClosingEndsFullScreen) {
    Client client(server_->display());
    X11Windows x(server_->display());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const xcb_window_t video =
            client.create(with("Only video", 6101, [&](Client::Options& o) { o.fullscreen = true; }));
        ASSERT_TRUE(wait_until([&] { return x.fullscreen_active(); }));
        client.destroy(video);
        EXPECT_TRUE(wait_until([&] { return !x.fullscreen_active(); }));
        EXPECT_TRUE(wait_until([&] { return pids(x).empty(); }));
    }
}

// Once the full-screen window that was in front is gone, the next one may get its id:
// that new window is in front and full screen, whatever the old one was.
TEST_F(X11WithWindowManager, ANewFullScreenWindowWithTheIdOfAClosedOneIsSeen) {
    Client client(server_->display());
    X11Windows x(server_->display());
    const xcb_window_t video = client.create(with("Video", 6201, [&](Client::Options& o) { o.fullscreen = true; }));
    ASSERT_TRUE(wait_until([&] { return x.fullscreen_active(); }));
    client.destroy(video);
    ASSERT_TRUE(wait_until([&] { return !x.fullscreen_active(); }));
    ASSERT_TRUE(wait_until([&] { return pids(x).empty(); }));

    client.create(with("Next video", 6202, [&](Client::Options& o) {
        o.fullscreen = true;
        o.reuse = video;
    }));
    EXPECT_TRUE(wait_until([&] { return x.fullscreen_active(); }));
    client.destroy(video);
    EXPECT_TRUE(wait_until([&] { return !x.fullscreen_active(); }));
}

TEST_F(X11WithWindowManager, RunningAppsFromRealProcessesAndWindows) {
    ChildProcess child = ChildProcess::spawn({"sleep", "300"});
    Client client(server_->display());
    fake::FakeClock clock;
    SensorSet sensors;
    sensors.processes = std::make_unique<ProcProcessTable>();
    sensors.windows = std::make_unique<X11Windows>(server_->display());
    MonitorState m = monitor_state_new(std::move(sensors), clock);
    client.create(with("Sleeper", static_cast<std::uint32_t>(child.pid())));
    EXPECT_TRUE(wait_until([&] {
        m.processes->refresh();
        const auto apps = list_running_apps(m);
        return std::find(apps.begin(), apps.end(), AppEntry{"sleep", "sleep"}) != apps.end();
    }));
}

// Tk and Xt programs set no _NET_WM_PID; the X server knows which process each window's
// client is. A window that names its process is still taken at its word.
TEST_F(X11WithWindowManager, WindowsWithoutThePidPropertyHaveTheirClientsProcess) {
    ChildProcess xmessage = ChildProcess::spawn({"xmessage", "Working late"}, {"DISPLAY=" + server_->display()});
    const auto xmessage_pid = static_cast<std::uint32_t>(xmessage.pid());
    const auto self = static_cast<std::uint32_t>(getpid());
    Client client(server_->display());
    X11Windows x(server_->display());
    client.create(with("No pid property", 0));
    client.create(with("Names its process", 8001));
    EXPECT_TRUE(wait_until([&] { return pids(x) == std::set<std::uint32_t>{xmessage_pid, self, 8001}; }));

    // The application rule's list names xmessage by its own executable.
    fake::FakeClock clock;
    SensorSet sensors;
    sensors.processes = std::make_unique<ProcProcessTable>();
    sensors.windows = std::make_unique<X11Windows>(server_->display());
    MonitorState m = monitor_state_new(std::move(sensors), clock);
    EXPECT_TRUE(wait_until([&] {
        m.processes->refresh();
        const auto apps = list_running_apps(m);
        return std::find(apps.begin(), apps.end(), AppEntry{"xmessage", "xmessage"}) != apps.end();
    }));
}

TEST(X11WithoutWindowManager, CountsMappedChildrenOfTheRoot) {
    XServer server(false);
    Client client(server.display());
    X11Windows x(server.display());
    EXPECT_FALSE(x.fullscreen_supported());
    client.create(with("Bare", 7001));
    client.create(with("Hidden", 7002, [&](Client::Options& o) { o.map = false; }));
    client.create(with("", 7003));
    EXPECT_TRUE(wait_until([&] { return pids(x) == std::set<std::uint32_t>{7001}; }));
    client.create(with("Fullscreen", 7004, [&](Client::Options& o) { o.fullscreen = true; }));
    EXPECT_TRUE(wait_until([&] { return pids(x).contains(7004); }));
    EXPECT_FALSE(x.fullscreen_active());  // no window manager tells which window is in front
    client.create(with("No pid property", 0));
    EXPECT_TRUE(wait_until([&] { return pids(x).contains(static_cast<std::uint32_t>(getpid())); }));
    EXPECT_FALSE(pids(x).contains(0));
}

// The test plays the window manager: it says which window is in front, then what it
// does once that full-screen window has been destroyed, or names one that never was.
TEST(X11WithATestWindowManager, AnActiveWindowThatIsGoneOrUnreadableIsNotFullScreen) {
    XServer server(false);
    Client client(server.display());
    client.set_root_property("_NET_SUPPORTED", XCB_ATOM_ATOM,
                             {client.atom("_NET_ACTIVE_WINDOW"), client.atom("_NET_WM_STATE_FULLSCREEN")});
    X11Windows x(server.display());
    ASSERT_TRUE(x.fullscreen_supported());
    const struct {
        const char* name;
        std::function<void(xcb_window_t gone)> after_destroy;
    } cases[] = {
        {"the property keeps the destroyed window", [](xcb_window_t) {}},
        {"the property is cleared",
         [&](xcb_window_t) { client.set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {XCB_NONE}); }},
        {"the property is deleted", [&](xcb_window_t) { client.delete_root_property("_NET_ACTIVE_WINDOW"); }},
        {"the property names the window again",
         [&](xcb_window_t gone) { client.set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {gone}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t video = client.create(with("Video", 7101, [&](Client::Options& o) { o.fullscreen = true; }));
        client.set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {video});
        ASSERT_TRUE(wait_until([&] { return x.fullscreen_active(); }));
        client.destroy(video);
        c.after_destroy(video);
        EXPECT_TRUE(wait_until([&] { return !x.fullscreen_active(); }));
    }

    // A new window that gets the gone window's id is a window like any other: seen when
    // it is created (the property may still name the id) and when the property is set.
    const struct {
        const char* name;
        bool set_again;
    } reused[] = {{"the property still names the id", false}, {"the property is set to the id again", true}};
    for (const auto& c : reused) {
        SCOPED_TRACE(c.name);
        const xcb_window_t video = client.create(with("Video", 7102, [&](Client::Options& o) { o.fullscreen = true; }));
        client.set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {video});
        ASSERT_TRUE(wait_until([&] { return x.fullscreen_active(); }));
        client.destroy(video);
        ASSERT_TRUE(wait_until([&] { return !x.fullscreen_active(); }));
        client.create(with("Next video", 7103, [&](Client::Options& o) {
            o.fullscreen = true;
            o.reuse = video;
        }));
        if (c.set_again) client.set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {video});
        EXPECT_TRUE(wait_until([&] { return x.fullscreen_active(); }));
        client.destroy(video);
        EXPECT_TRUE(wait_until([&] { return !x.fullscreen_active(); }));
    }

    // An id that names no window, from the start of a connection.
    client.set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {0x3fffffe});
    X11Windows fresh(server.display());
    EXPECT_FALSE(fresh.fullscreen_active());
}

TEST(X11WithoutDisplay, ReadsAsNothing) {
    X11Windows x(":9999");
    EXPECT_TRUE(x.windowed_processes().empty());
    EXPECT_FALSE(x.fullscreen_active());
    EXPECT_FALSE(x.fullscreen_supported());
}

}  // namespace
}  // namespace noctavo::platform
