// The D-Bus keep-awake facility against python-dbusmock services on private buses:
// logind's inhibitors on the system bus, the screen saver and GNOME's session manager
// on the session bus.
#include "platform/linux/keep_awake_dbus.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/session/session.h"
#include "support/private_buses.h"

namespace noctavo::platform {
namespace {

using test::Bus;
using test::PrivateBuses;

constexpr const char* kHolderEnv = "NOCTAVO_TEST_HOLD_KEEP_AWAKE";

// Started again as a child with kHolderEnv set, this executable takes a request and
// waits to be killed, before any test runs.
const bool holder_started = [] {
    if (!std::getenv(kHolderEnv)) return false;
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, false);
    if (!taken) {
        std::fprintf(stderr, "holder: %s\n", taken.error().c_str());
        _exit(2);
    }
    for (;;) pause();
}();

constexpr const char* kNoInhibitors = "(@a(ssssuu) [],)\n";
constexpr const char* kOurInhibitor =
    "([('sleep:idle', 'Noctavo', 'Noctavo keeps this computer awake', 'block', uint32 1000, uint32 123456)],)\n";

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kGnome = "org.gnome.SessionManager";
constexpr const char* kGnomePath = "/org/gnome/SessionManager";

class DbusKeepAwakeTest : public ::testing::Test {
protected:
    PrivateBuses buses;

    void start_logind() { buses.start_template(Bus::system, "logind", "org.freedesktop.login1"); }

    std::string inhibitors() {
        return buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager.ListInhibitors");
    }

    // logind's mock drops an inhibitor from its main loop once the descriptor closes.
    bool inhibitors_become(const std::string& expected) {
        return test::wait_until([&] { return inhibitors() == expected; }, std::chrono::seconds(10));
    }

    void start_screensaver(const std::string& cookie) {
        buses.start_mock(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver);
        buses.add_method(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit", "ss", "u",
                         "ret = dbus.UInt32(" + cookie + ")");
        buses.add_method(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit", "u", "", "");
    }

    void start_gnome(const std::string& cookie) {
        buses.start_mock(Bus::session, kGnome, kGnomePath, kGnome);
        buses.add_method(Bus::session, kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u",
                         "ret = dbus.UInt32(" + cookie + ")");
        buses.add_method(Bus::session, kGnome, kGnomePath, kGnome, "Uninhibit", "u", "", "");
    }

    // The arguments of every call of `method` that the mock recorded, as gdbus prints them.
    std::string calls(const char* name, const char* path, const std::string& method) {
        return buses.call(Bus::session, name, path, "org.freedesktop.DBus.Mock.GetMethodCalls", {method});
    }
};

TEST_F(DbusKeepAwakeTest, TakeShowsOneInhibitorAndReleaseRemovesIt) {
    start_logind();
    ASSERT_EQ(inhibitors(), kNoInhibitors);
    auto facility = make_dbus_keep_awake();
    auto taken = facility->take(AwakeTexts{}, false);
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_EQ(inhibitors(), kOurInhibitor);
    EXPECT_EQ((*taken)->previous_state(), 0u);

    taken->reset();
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
}

TEST_F(DbusKeepAwakeTest, ReleaseOnAnotherThreadEndsTheRequest) {
    start_logind();
    start_screensaver("17");
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();
    ASSERT_EQ(inhibitors(), kOurInhibitor);

    std::thread([hold = std::move(*taken)]() mutable { hold.reset(); }).join();
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
    EXPECT_NE(calls(kScreenSaver, kScreenSaverPath, "UnInhibit").find("<uint32 17>"), std::string::npos);
}

TEST_F(DbusKeepAwakeTest, DeathOfTheHolderRemovesTheInhibitor) {
    start_logind();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    auto holder = test::ChildProcess::spawn({self}, {std::string(kHolderEnv) + "=1"});
    ASSERT_TRUE(inhibitors_become(kOurInhibitor)) << inhibitors();

    holder.stop(SIGKILL);
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
}

TEST_F(DbusKeepAwakeTest, DisplayFlagTakesAndGivesBackTheScreenSaverCookie) {
    start_logind();
    start_screensaver("4242");
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_EQ(inhibitors(), kOurInhibitor);
    const std::string inhibit = calls(kScreenSaver, kScreenSaverPath, "Inhibit");
    EXPECT_NE(inhibit.find("[<'Noctavo'>, <'Noctavo keeps this computer awake'>]"), std::string::npos) << inhibit;
    EXPECT_EQ(calls(kScreenSaver, kScreenSaverPath, "UnInhibit"), "(@a(tav) [],)\n");

    taken->reset();
    const std::string uninhibit = calls(kScreenSaver, kScreenSaverPath, "UnInhibit");
    EXPECT_NE(uninhibit.find("[<uint32 4242>]"), std::string::npos) << uninhibit;
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
}

TEST_F(DbusKeepAwakeTest, WithoutDisplayFlagTheScreenSaverIsLeftAlone) {
    start_logind();
    start_screensaver("5");
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, false);
    ASSERT_TRUE(taken.ok()) << taken.error();
    taken->reset();
    EXPECT_EQ(calls(kScreenSaver, kScreenSaverPath, "Inhibit"), "(@a(tav) [],)\n");
}

TEST_F(DbusKeepAwakeTest, GnomeSessionGetsTheIdleInhibitorWithTheDisplayFlag) {
    start_logind();
    start_gnome("31");
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();
    const std::string inhibit = calls(kGnome, kGnomePath, "Inhibit");
    EXPECT_NE(inhibit.find("[<'com.quoxalabs.noctavo'>, <uint32 0>, <'Noctavo keeps this computer awake'>, "
                           "<uint32 8>]"),
              std::string::npos)
        << inhibit;
    taken->reset();
    const std::string uninhibit = calls(kGnome, kGnomePath, "Uninhibit");
    EXPECT_NE(uninhibit.find("[<uint32 31>]"), std::string::npos) << uninhibit;
}

TEST_F(DbusKeepAwakeTest, FailsWithTheDbusErrorOnlyWhenNothingCouldBeTaken) {
    auto facility = make_dbus_keep_awake();
    auto refused = facility->take(AwakeTexts{}, true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("system: org.freedesktop.DBus.Error.ServiceUnknown: ", 0), 0u) << refused.error();

    // Without logind, the screen saver alone is still a request.
    start_screensaver("9");
    auto display_only = facility->take(AwakeTexts{}, true);
    ASSERT_TRUE(display_only.ok()) << display_only.error();
    EXPECT_FALSE(facility->take(AwakeTexts{}, false).ok());
}

TEST_F(DbusKeepAwakeTest, SessionOperationsMakeTheInhibitorComeAndGo) {
    start_logind();
    start_screensaver("77");
    SessionState s = make_session_state(make_dbus_keep_awake());
    ASSERT_TRUE(session_set_keep_display(s, false).ok());

    ASSERT_TRUE(session_activate(s, 30, 1'000'000).ok());
    EXPECT_EQ(inhibitors(), kOurInhibitor);
    EXPECT_EQ(calls(kScreenSaver, kScreenSaverPath, "Inhibit"), "(@a(tav) [],)\n");

    // The display flag renews the request: still one inhibitor, now with the cookie.
    ASSERT_TRUE(session_set_keep_display(s, true).ok());
    EXPECT_TRUE(inhibitors_become(kOurInhibitor)) << inhibitors();
    EXPECT_NE(calls(kScreenSaver, kScreenSaverPath, "Inhibit").find("'Noctavo'"), std::string::npos);

    EXPECT_TRUE(session_expire_timer(s, 1'000'000 + 30 * 60'000));
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
    EXPECT_NE(calls(kScreenSaver, kScreenSaverPath, "UnInhibit").find("<uint32 77>"), std::string::npos);
}

}  // namespace
}  // namespace noctavo::platform
