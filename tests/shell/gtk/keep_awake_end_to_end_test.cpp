// The real program's keep-awake request on a private desktop (Xvfb with openbox, whose X
// server blanks by itself, no screen-saver service unless a case starts one), against a
// mocked logind that refuses, goes away and comes back: the tray never says "awake"
// while nothing keeps the computer awake.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/local_update_source.h"
#include "support/private_buses.h"
#include "support/x_server.h"

namespace noctavo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = NOCTAVO_BINARY_DIR "/src/noctavo";
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
// logind that refuses every inhibitor lock (python-dbusmock --template PATH).
constexpr const char* kRefusingLogind = NOCTAVO_TEST_DATA "/support/dbusmock/refusing_logind.py";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kNoCalls = "(@a(tav) [],)\n";

class KeepAwakeEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);
        x_ = std::make_unique<XServer>(true);
        updates_ = std::make_unique<LocalUpdateSource>();
    }
    static void TearDownTestSuite() {
        updates_.reset();
        x_.reset();
    }

    void SetUp() override {
        buses_.start_template(Bus::session, "notification_daemon", "org.freedesktop.Notifications");
        buses_.start_mock(Bus::session, kWatcher, kWatcherPath, kWatcher);
        buses_.add_method(Bus::session, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem", "s", "", "");
        buses_.add_method(Bus::session, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierHost", "s", "", "");
    }

    // A refusing logind refuses from its first moment: the program takes its request as
    // soon as the name appears, before a refusal added afterwards could apply.
    ChildProcess& start_logind(bool refusing) {
        return buses_.start_template(Bus::system, refusing ? kRefusingLogind : "logind", kLogind);
    }

    ChildProcess launch(std::vector<std::string> args) const {
        args.insert(args.begin(), kProgram);
        // The runtime folder holds the single-instance lock: one of the test's own, so that
        // neither another suite's program nor one the user runs holds it.
        std::filesystem::create_directories(home_ / "runtime");
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        // The update check that follows the start goes to the suite's local server.
        std::vector<std::string> env{"HOME=" + home_.path(),
                                     "XDG_DATA_HOME=" + home_ / "data",
                                     "XDG_CONFIG_HOME=" + home_ / "config",
                                     "XDG_CACHE_HOME=" + home_ / "cache",
                                     "XDG_RUNTIME_DIR=" + home_ / "runtime",
                                     "LANG=C.UTF-8",
                                     "LANGUAGE=en",
                                     "LC_ALL="};
        env.insert(env.end(), updates_->environment().begin(), updates_->environment().end());
        return ChildProcess::spawn(args, env);
    }
    std::string data_file(const std::string& name) const {
        std::ifstream in(home_ / "data/com.quoxalabs.noctavo/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int inhibitors() {
        const std::string out =
            buses_.call(Bus::system, kLogind, kLogindPath, "org.freedesktop.login1.Manager.ListInhibitors");
        int count = 0;
        for (std::size_t at = out.find("'Noctavo'"); at != std::string::npos; at = out.find("'Noctavo'", at + 1))
            ++count;
        return count;
    }

    // The tray item's well-known name, once it has registered.
    std::string tray_item() {
        std::string item;
        wait_until(
            [&] {
                const std::string names = buses_.call(Bus::session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus.ListNames");
                std::smatch match;
                if (!std::regex_search(names, match, std::regex("'(org\\.kde\\.StatusNotifierItem-[0-9]+-[0-9]+)'")))
                    return false;
                item = match[1];
                return true;
            },
            30s);
        return item;
    }

    // The tooltip, as the tray shows it. The item answers from the program's main loop,
    // so the answer also waits for start-up and its command line to be done.
    std::string tooltip(const std::string& item) {
        return buses_.call(Bus::session, item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                           {"org.kde.StatusNotifierItem", "ToolTip"});
    }
    bool says_awake(const std::string& item) { return tooltip(item).find("Noctavo: awake") != std::string::npos; }
    bool says_can_sleep(const std::string& item) {
        return tooltip(item).find("Noctavo: can sleep") != std::string::npos;
    }

    // "Quit" in the tray menu: the program must end by itself with 0.
    void quit(const std::string& item, ChildProcess& program) {
        const std::string layout =
            buses_.call(Bus::session, item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", {"--", "0", "-1", "[]"});
        std::smatch match;
        ASSERT_TRUE(std::regex_search(layout, match, std::regex("\\(([0-9]+), \\{[^}]*'label': <'Quit'>"))) << layout;
        buses_.call(Bus::session, item, "/MenuBar", "com.canonical.dbusmenu.Event",
                    {match[1].str(), "clicked", "<int32 0>", "0"});
        const auto status = program.wait_exit(20s);
        ASSERT_TRUE(status.has_value()) << "the program did not end on Quit";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    }

    static std::unique_ptr<XServer> x_;
    static std::unique_ptr<LocalUpdateSource> updates_;
    TempDir home_;
    PrivateBuses buses_;
};

std::unique_ptr<XServer> KeepAwakeEndToEnd::x_;
std::unique_ptr<LocalUpdateSource> KeepAwakeEndToEnd::updates_;

// Whether the X server's own saver, set to blank after one second without input, came on
// within three of those seconds.
bool x_saver_blanks() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_set_screen_saver(c, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    bool on = false;
    wait_until(
        [&] {
            auto* info = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, root), nullptr);
            if (info == nullptr) return true;
            on = info->state == XCB_SCREENSAVER_STATE_ON || info->state == XCB_SCREENSAVER_STATE_CYCLE;
            const bool long_enough = info->ms_since_user_input >= 3000;
            std::free(info);
            return on || long_enough;
        },
        20s);
    // Leave the server as it was: no saver.
    xcb_set_screen_saver(c, 0, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    xcb_force_screen_saver(c, XCB_SCREEN_SAVER_RESET);
    xcb_disconnect(c);
    return on;
}

TEST_F(KeepAwakeEndToEnd, ALogindThatRefusesLeavesNothingClaimedEvenWithTheDisplayKeptOn) {
    start_logind(true);
    // A screen saver that inhibits gladly: the display could be kept on, the system not.
    buses_.start_mock(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver);
    buses_.add_method(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit", "ss", "u",
                      "ret = dbus.UInt32(7)");
    buses_.add_method(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit", "u", "", "");

    ChildProcess program = launch({"on", "30"});
    const std::string item = tray_item();
    ASSERT_FALSE(item.empty()) << "no tray item";
    EXPECT_TRUE(says_can_sleep(item)) << tooltip(item);
    EXPECT_NE(buses_.call(Bus::system, kLogind, kLogindPath, "org.freedesktop.DBus.Mock.GetMethodCalls", {"Inhibit"}),
              kNoCalls)
        << "logind was asked";
    EXPECT_EQ(inhibitors(), 0);
    EXPECT_EQ(buses_.call(Bus::session, kScreenSaver, kScreenSaverPath, "org.freedesktop.DBus.Mock.GetMethodCalls",
                          {"Inhibit"}),
              kNoCalls);
    quit(item, program);
    EXPECT_EQ(data_file("settings.json").find("\"lastMinutes\": 30"), std::string::npos)
        << "a session that never started leaves the remembered duration alone";
    EXPECT_FALSE(std::regex_search(data_file("stats.json"), std::regex("\"awake\": *[1-9]")))
        << data_file("stats.json");
}

TEST_F(KeepAwakeEndToEnd, ALogindRestartTakesTheRequestAgainOrTheTrayShowsItIsGone) {
    ChildProcess* logind = &start_logind(false);
    ChildProcess program = launch({"on"});
    ASSERT_TRUE(wait_until([&] { return inhibitors() == 1; }, 30s)) << "no inhibitor after noctavo on";
    const std::string item = tray_item();
    ASSERT_FALSE(item.empty()) << "no tray item";
    EXPECT_TRUE(says_awake(item)) << tooltip(item);
    // The display is kept on and no screen-saver service runs: the X server's saver waits.
    EXPECT_FALSE(x_saver_blanks());

    // logind restarts: the new one gets the request as soon as it is there.
    logind->stop();
    logind = &start_logind(false);
    EXPECT_TRUE(wait_until([&] { return inhibitors() == 1; }, 15s)) << "the request was not taken again";
    // A tick that fell between the two may have shown the gap for a moment.
    EXPECT_TRUE(wait_until([&] { return says_awake(item); }, 10s)) << tooltip(item);

    // It comes back refusing: the tray stops saying awake.
    logind->stop();
    logind = &start_logind(true);
    EXPECT_TRUE(wait_until([&] { return says_can_sleep(item); }, 15s)) << tooltip(item);
    EXPECT_EQ(inhibitors(), 0);

    // Once a logind that grants it appears, the session is kept awake again.
    logind->stop();
    logind = &start_logind(false);
    EXPECT_TRUE(wait_until([&] { return inhibitors() == 1; }, 15s));
    EXPECT_TRUE(wait_until([&] { return says_awake(item); }, 10s)) << tooltip(item);

    quit(item, program);
    EXPECT_TRUE(wait_until([&] { return inhibitors() == 0; }, 10s));
}

}  // namespace
}  // namespace noctavo::test
