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
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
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

    ChildProcess launch(std::vector<std::string> args, const std::vector<std::string>& extra_env = {}) const {
        args.insert(args.begin(), kProgram);
        std::vector<std::string> env = environment();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        return ChildProcess::spawn(args, env);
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

std::string read_proc(pid_t pid, const std::string& file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every running process below `root`, with its name.
std::vector<std::pair<pid_t, std::string>> descendants(pid_t root) {
    std::vector<std::tuple<pid_t, pid_t, std::string>> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_proc(std::stoi(name), "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state != 'Z') all.emplace_back(std::stoi(name), parent, stat.substr(open + 1, close - open - 1));
    }
    std::vector<std::pair<pid_t, std::string>> found;
    std::vector<pid_t> parents{root};
    for (std::size_t i = 0; i < parents.size(); ++i) {
        for (const auto& [pid, parent, name] : all) {
            if (parent != parents[i]) continue;
            parents.push_back(pid);
            found.emplace_back(pid, name);
        }
    }
    return found;
}

std::optional<pid_t> descendant_named(pid_t root, const std::string& prefix) {
    for (const auto& [pid, name] : descendants(root)) {
        if (name.rfind(prefix, 0) == 0) return pid;
    }
    return std::nullopt;
}

// The shared objects mapped in a process that come from the web engine or a GL driver.
std::vector<std::string> engine_and_gl_objects(pid_t pid) {
    std::vector<std::string> found;
    std::istringstream maps(read_proc(pid, "maps"));
    for (std::string line; std::getline(maps, line);) {
        for (const char* library : {"libwebkit2gtk", "libjavascriptcoregtk", "libLLVM", "libGLX_mesa", "libEGL_mesa",
                                    "_dri.so", "libgallium"}) {
            if (line.find(library) != std::string::npos) found.push_back(line.substr(line.rfind(' ') + 1));
        }
    }
    return found;
}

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

// The tray's process never loads the web engine nor a GL driver. The page gets a process
// of its own on the first show, which ends once the window has stayed hidden for the
// release delay (shortened here), taking WebKit's processes with it.
TEST_F(EndToEnd, TheWebEngineRunsOnlyWhileTheWindowIsNeeded) {
    ChildProcess first = launch({"--hidden"}, {"NOCTAVO_PAGE_RELEASE_MS=1500"});
    ASSERT_TRUE(wait_until([] { return !tray_item_name().empty(); }, 20s));
    EXPECT_EQ(engine_and_gl_objects(first.pid()), std::vector<std::string>{});
    EXPECT_EQ(descendants(first.pid()), (std::vector<std::pair<pid_t, std::string>>{}))
        << "a hidden start runs no page";
    EXPECT_FALSE(window_visible());

    second_launch({});
    ASSERT_TRUE(wait_until([] { return window_visible(); }, 20s));
    const auto page = descendant_named(first.pid(), "noctavo-page");
    ASSERT_TRUE(page) << "the window lives in the page's process";
    EXPECT_TRUE(wait_until([&] { return descendant_named(*page, "WebKitWebProces").has_value(); }, 20s));
    // GL was off for the toolkit's start in the tray's process; the choice is not handed on.
    EXPECT_EQ(read_proc(*page, "environ").find("GDK_GL="), std::string::npos);
    EXPECT_EQ(engine_and_gl_objects(first.pid()), std::vector<std::string>{}) << "showing the window loads nothing";

    // Closed, the window hides at once; after the delay the page's processes are gone.
    std::this_thread::sleep_for(2s);  // see PlainStartShowsTheWindowAndWritesNothing
    bool hidden = false;
    for (int click = 0; click < 3 && !hidden; ++click) {
        for (const std::string& id : visible_windows()) ask_to_close(static_cast<xcb_window_t>(std::stoul(id)));
        hidden = wait_until([] { return !window_visible(); }, 5s);
    }
    ASSERT_TRUE(hidden || wait_until([] { return !window_visible(); }, 20s));
    EXPECT_TRUE(wait_until([&] { return descendants(first.pid()).empty(); }, 20s)) << "the page was not released";
    EXPECT_TRUE(first.running());

    // The next show builds the page again.
    second_launch({});
    EXPECT_TRUE(wait_until([] { return window_visible(); }, 20s));
    EXPECT_TRUE(descendant_named(first.pid(), "noctavo-page").has_value());
    first.stop();
}

// Without EGL the web engine cannot draw: the page's process ends, the program runs on.
TEST_F(EndToEnd, AMachineWithoutEglKeepsTheTray) {
    ChildProcess first = launch({}, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
    std::string item;
    ASSERT_TRUE(wait_until([&] { return !(item = tray_item_name()).empty(); }, 20s));
    // However the page fares, the tray answers.
    EXPECT_TRUE(wait_until(
        [&] { return window_visible() || !descendant_named(first.pid(), "noctavo-page").has_value(); }, 30s));
    EXPECT_TRUE(first.running());
    tray_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"0", "0"});
    EXPECT_TRUE(wait_until([] { return inhibitors() == 1; }, 10s)) << "the tray stopped answering";
    EXPECT_TRUE(first.running());
    first.stop();
    EXPECT_TRUE(wait_until([] { return inhibitors() == 0; }, 10s));
}

}  // namespace
}  // namespace noctavo::test
