// The real program on a private desktop: Xvfb with openbox, a session bus with a
// notification daemon and a StatusNotifierWatcher, a system bus with logind, all mocked
// by python-dbusmock. It is driven the way a user would: command lines, second
// launches, the tray item's Activate and menu, the keyboard shortcut.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/private_buses.h"
#include "support/x_server.h"

namespace noctavo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = NOCTAVO_BINARY_DIR "/src/noctavo";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);
        buses_ = new PrivateBuses();
        x_ = new XServer(true);
        buses_->start_template(Bus::system, "logind", "org.freedesktop.login1");
        buses_->start_template(Bus::session, "notification_daemon", "org.freedesktop.Notifications");
        buses_->start_mock(Bus::session, kWatcher, kWatcherPath, kWatcher);
        buses_->add_method(Bus::session, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem", "s", "", "");
        buses_->add_method(Bus::session, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierHost", "s", "", "");
    }
    static void TearDownTestSuite() {
        delete x_;
        delete buses_;
    }

    // The user's folders live in the test's own temporary home.
    std::vector<std::string> environment() const {
        return {"HOME=" + home_.path(),
                "XDG_DATA_HOME=" + home_ / "data",
                "XDG_CONFIG_HOME=" + home_ / "config",
                "XDG_CACHE_HOME=" + home_ / "cache",
                "LANG=C.UTF-8",
                "LANGUAGE=en",
                "LC_ALL="};
    }
    std::string data_file(const std::string& name) const { return home_ / "data/com.quoxalabs.noctavo/" + name; }

    ChildProcess launch(std::vector<std::string> args) const {
        args.insert(args.begin(), kProgram);
        return ChildProcess::spawn(args, environment());
    }

    // A second launch: it must hand over and end by itself with exit code 0.
    void second_launch(std::vector<std::string> args) const {
        ChildProcess second = launch(std::move(args));
        const auto status = second.wait_exit(15s);
        ASSERT_TRUE(status.has_value()) << "the second launch did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    }

    static int inhibitors() {
        const std::string out = buses_->call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                             "org.freedesktop.login1.Manager.ListInhibitors");
        int count = 0;
        for (std::size_t at = out.find("'Noctavo'"); at != std::string::npos; at = out.find("'Noctavo'", at + 1))
            ++count;
        return count;
    }

    // The program's visible windows titled "Noctavo". xdotool gives up (exit 1, nothing
    // printed) when a short-lived window of the toolkit goes away while it walks the tree,
    // so "none" counts only when three searches in a row agree.
    static std::vector<std::string> visible_windows() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            int status = 0;
            const std::string out =
                run_and_capture({"xdotool", "search", "--onlyvisible", "--name", "^Noctavo$"}, &status);
            std::vector<std::string> ids;
            std::istringstream lines(out);
            for (std::string id; std::getline(lines, id);) {
                if (!id.empty()) ids.push_back(id);
            }
            if (!ids.empty()) return ids;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    static bool window_visible() { return !visible_windows().empty(); }

    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The tray item's well-known name on the session bus, once it has one.
    static std::string tray_item_name() {
        const std::string names = buses_->call(Bus::session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus.ListNames");
        std::smatch match;
        if (std::regex_search(names, match, std::regex("'(org\\.kde\\.StatusNotifierItem-[0-9]+-[0-9]+)'"))) {
            return match[1];
        }
        return "";
    }

    static std::string tray_call(const std::string& item, const std::string& path, const std::string& method,
                                 const std::vector<std::string>& args) {
        return buses_->call(Bus::session, item, path, method, args);
    }

    // The dbusmenu id of the top-level item labelled `label`.
    static int menu_item_id(const std::string& item, const std::string& label) {
        const std::string layout =
            tray_call(item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", {"--", "0", "-1", "[]"});
        std::smatch match;
        const std::regex item_re("\\(([0-9]+), \\{[^}]*'label': <'" + label + "'>");
        if (std::regex_search(layout, match, item_re)) return std::stoi(match[1]);
        ADD_FAILURE() << "no menu item " << label << " in " << layout;
        return -1;
    }

    TempDir home_;
    static PrivateBuses* buses_;
    static XServer* x_;
};

PrivateBuses* EndToEnd::buses_ = nullptr;
XServer* EndToEnd::x_ = nullptr;

// What the title bar's close button does: a WM_DELETE_WINDOW message to the window.
void ask_to_close(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    xcb_disconnect(c);
}

TEST_F(EndToEnd, VerbsSecondLaunchesTrayShortcutAndQuit) {
    // First launch with a verb: a 30-minute session, started hidden.
    ChildProcess first = launch({"on", "30"});
    ASSERT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "no inhibitor after noctavo on 30";
    // The session may start before the settings file is written.
    EXPECT_TRUE(wait_until(
        [this] { return read(data_file("settings.json")).find("\"lastMinutes\": 30") != std::string::npos; }, 10s));
    EXPECT_FALSE(window_visible());

    // A second launch with "off" ends the session in the running instance.
    second_launch({"off"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s));
    EXPECT_FALSE(window_visible()) << "a verb leaves the window as it was";

    // A second launch without a verb brings the window up, even with --hidden.
    second_launch({"--hidden"});
    ASSERT_TRUE(wait_until([] { return window_visible(); }, 10s));
    // The page renders within the window: give it a moment, then keep a screenshot.
    std::this_thread::sleep_for(3s);
    const std::string shot = std::string(NOCTAVO_BINARY_DIR) + "/tests/end_to_end_window.png";
    x_->screenshot(shot);
    EXPECT_TRUE(std::filesystem::exists(shot));

    // The tray item registered with the watcher; its Activate toggles.
    std::string item;
    ASSERT_TRUE(wait_until([&] { return !(item = tray_item_name()).empty(); }, 10s));
    const std::string calls = buses_->call(Bus::session, kWatcher, kWatcherPath,
                                           "org.freedesktop.DBus.Mock.GetMethodCalls", {"RegisterStatusNotifierItem"});
    EXPECT_NE(calls.find(item), std::string::npos) << calls;
    tray_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"0", "0"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s)) << "Activate did not start a session";
    std::this_thread::sleep_for(1s);  // past the double-click time
    tray_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"0", "0"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s)) << "a second Activate did not end it";

    // The default shortcut toggles on its press.
    run_and_capture({"xdotool", "key", "ctrl+alt+d"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s)) << "the shortcut did not start a session";

    // "Quit" in the tray menu ends the program with 0, writes the statistics and leaves
    // no inhibitor behind.
    const int quit = menu_item_id(item, "Quit");
    tray_call(item, "/MenuBar", "com.canonical.dbusmenu.Event", {std::to_string(quit), "clicked", "<int32 0>", "0"});
    const auto status = first.wait_exit(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end on Quit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_TRUE(std::filesystem::exists(data_file("stats.json")));
    EXPECT_EQ(inhibitors(), 0);
}

TEST_F(EndToEnd, PlainStartShowsTheWindowAndWritesNothing) {
    ChildProcess first = launch({});
    ASSERT_TRUE(wait_until([] { return window_visible(); }, 20s));
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 10s));
    EXPECT_EQ(inhibitors(), 0);
    EXPECT_FALSE(std::filesystem::exists(data_file("settings.json")));
    EXPECT_FALSE(std::filesystem::exists(data_file("stats.json")));
    // Closing the window hides it; the program goes on.
    // A close request that arrives while the toolkit is still mapping the new window can
    // be lost in the window manager's hands; a person never clicks that fast.
    std::this_thread::sleep_for(2s);
    // Now and then the toolkit drops a close request that comes in while it is busy with
    // the page (the handler never sees it); a person would click again, and so does this.
    bool hidden = false;
    for (int click = 0; click < 3 && !hidden; ++click) {
        for (const std::string& id : visible_windows()) ask_to_close(static_cast<xcb_window_t>(std::stoul(id)));
        hidden = wait_until([] { return !window_visible(); }, 5s);
    }
    // On a loaded machine the main loop can be busy with the page for many seconds; the
    // requests above are then still queued, not lost.
    if (!hidden) hidden = wait_until([] { return !window_visible(); }, 20s);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(first.running());
    const int status = first.stop();
    EXPECT_TRUE(WIFSIGNALED(status)) << "ended by the test's signal, not by the close";
}

// A launcher script that works for a while and then execs its program, as many do: the
// application rule sees the program within a few ticks of the exec, although the process
// was known under the shell's name for several ticks before.
TEST_F(EndToEnd, AppRuleSeesAProgramStartedLateByExec) {
    std::filesystem::create_directories(data_file(""));
    std::ofstream(data_file("settings.json"))
        << R"({"apps": {"enabled": true, "entries": [{"name": "Late Sleeper", "process": "latesleeper"}]}})";
    ChildProcess app = launch({"--hidden"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    EXPECT_EQ(inhibitors(), 0);

    const std::string program = home_ / "latesleeper";
    std::filesystem::copy_file("/bin/sleep", program);
    // Six seconds of work are three ticks under the shell's name.
    ChildProcess launcher = ChildProcess::spawn({"sh", "-c", "sleep 6; exec \"$0\" 300", program});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "the late program was not noticed";
    launcher.stop();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s)) << "the ended program still holds";
    app.stop();
}

// Xt and Tk programs set no _NET_WM_PID on their windows; their windows still make them
// running applications, matched by the words of their names.
TEST_F(EndToEnd, AppRuleSeesAWindowWithoutAPidProperty) {
    std::filesystem::create_directories(data_file(""));
    std::ofstream(data_file("settings.json"))
        << R"({"apps": {"enabled": true, "entries": [{"name": "XMessage", "process": ""}]}})";
    ChildProcess app = launch({"--hidden"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    EXPECT_EQ(inhibitors(), 0);

    ChildProcess xmessage = ChildProcess::spawn({"xmessage", "Still working"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 20s)) << "the window was not counted";
    xmessage.stop();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s)) << "the closed window still holds";
    app.stop();
}

}  // namespace
}  // namespace noctavo::test
