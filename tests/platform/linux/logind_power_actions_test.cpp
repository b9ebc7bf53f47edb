// Lock and sleep through a mock systemd-logind on a private system bus, and the notices
// a refusal turns into: the reason for the person, the D-Bus names on standard error only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/app/app_handle.h"
#include "core/app/lock_and_sleep.h"
#include "core/base/log.h"
#include "platform/fake/fake_desktop.h"
#include "platform/linux/desktop_services.h"
#include "support/private_buses.h"
#include "support/x_server.h"

namespace noctavo::platform {
namespace {

using test::Bus;
using test::PrivateBuses;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";
// Python that the mock runs as the body of a method. The raised exception reaches the caller as a
// D-Bus error with this name and message.
constexpr const char* kDenied =
    "raise dbus.exceptions.DBusException('Interactive authentication required.', "
    "name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')";

// GIO keeps its first system-bus connection for the life of the process, so one set of
// buses serves every test of this file; the tests run in their written order.
class LogindActions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A session number inherited from the environment would let the lock succeed through the
        // fallback, and the first test needs it to fail.
        unsetenv("XDG_SESSION_ID");
        buses = new PrivateBuses();
        buses->start_template(Bus::system, "logind", kLogind);
        // Adds the session whose object is kSessionPath: its id, seat, user number, user name and
        // whether it is active. The strings carry quotes of their own because the arguments are
        // written as GVariant text.
        buses->call(Bus::system, kLogind, kManagerPath, "org.freedesktop.DBus.Mock.AddSession",
                    {"'c1'", "'seat0'", "1000", "'user'", "true"});
    }
    static void TearDownTestSuite() {
        delete buses;
        buses = nullptr;
    }

    static std::string calls(const char* path) {
        return buses->call(Bus::system, kLogind, path, "org.freedesktop.DBus.Mock.GetCalls");
    }
    // The mock keeps its record from one test to the next, so a test clears it before looking for
    // a call of its own.
    static void clear_calls(const char* path) {
        buses->call(Bus::system, kLogind, path, "org.freedesktop.DBus.Mock.ClearCalls");
    }

    static inline PrivateBuses* buses = nullptr;
    std::shared_ptr<PowerActions> power = platform::make_logind_power_actions();
};

// Has to run before LocksTheSessionOfOurOwnPid, which adds GetSessionByPID to the shared mock for
// good.
TEST_F(LogindActions, WithoutAWayToFindTheSessionLockFailsNamingTheCallOnStandardErrorOnly) {
    // The template has no GetSessionByPID and no XDG_SESSION_ID is set.
    ::testing::internal::CaptureStderr();
    const Status locked = power->lock_workstation();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(locked);
    EXPECT_FALSE(locked.error().empty());
    // The error's own message for the person; the call and the error name in front of
    // it only on standard error, in one line (the mock's message is a Python traceback).
    EXPECT_NE(locked.error().rfind("org.freedesktop.login1.GetSessionByPID", 0), 0u) << locked.error();
    // printable_line turns the traceback into the one line that the log shows, so the expected
    // text goes through it too.
    EXPECT_EQ(logged, "Noctavo: org.freedesktop.login1.GetSessionByPID: org.freedesktop.DBus.Error.UnknownMethod: " +
                          printable_line(locked.error()) + "\n");
}

TEST_F(LogindActions, FallsBackToTheSessionTheEnvironmentNames) {
    setenv("XDG_SESSION_ID", "c1", 1);
    clear_calls(kSessionPath);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(power->lock_workstation());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a lookup that the fallback mends is no failure";
    EXPECT_NE(calls(kSessionPath).find("'Lock'"), std::string::npos);
    // Unset again so that the next test can find the session only by its process number.
    unsetenv("XDG_SESSION_ID");
}

TEST_F(LogindActions, LocksTheSessionOfOurOwnPid) {
    // The mock answers any process number with the same session, so the reply proves nothing about
    // the argument. The check for our own pid in the manager's record does that.
    buses->add_method(Bus::system, kLogind, kManagerPath, "org.freedesktop.login1.Manager", "GetSessionByPID", "u", "o",
                      std::string("ret = '") + kSessionPath + "'");
    clear_calls(kSessionPath);
    clear_calls(kManagerPath);
    EXPECT_TRUE(power->lock_workstation());
    EXPECT_NE(calls(kSessionPath).find("'Lock'"), std::string::npos);
    EXPECT_NE(calls(kManagerPath).find("uint32 " + std::to_string(getpid())), std::string::npos) << calls(kManagerPath);
}

TEST_F(LogindActions, SuspendsWithoutInteraction) {
    clear_calls(kManagerPath);
    EXPECT_TRUE(power->sleep_computer());
    const std::string made = calls(kManagerPath);
    // The argument false tells logind not to ask the person for a password, so a refusal comes
    // back as an error at once.
    EXPECT_NE(made.find("'Suspend', [<false>]"), std::string::npos) << made;
}

// There is nothing to expect here but the return: the test passes when both calls come back
// without a crash.
TEST_F(LogindActions, DisplayOffIsQuietWithoutDpmsOrWithoutADisplay) {
    {
        test::XServer x(false);  // Xvfb here offers no DPMS extension
        power->display_off();
    }
    const char* display = std::getenv("DISPLAY");
    // Copied before setenv, which may invalidate the pointer. The pointer itself is later used
    // only to tell whether the variable was set.
    const std::string saved = display != nullptr ? display : "";
    setenv("DISPLAY", ":999", 1);
    power->display_off();
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST_F(LogindActions, ARefusedSuspendBecomesANotice) {
    // Replaces Suspend for the rest of the suite, so SuspendsWithoutInteraction must stay above
    // this test.
    buses->add_method(Bus::system, kLogind, kManagerPath, "org.freedesktop.login1.Manager", "Suspend", "b", "",
                      kDenied);
    fake::FakeDesktop fakes;
    Desktop desktop = fakes.desktop();
    // Only the power actions are real; the fakes stand in for the rest of the desktop and record
    // the notice.
    desktop.power = power;
    const AppHandle app(desktop);
    const std::string text = "Could not put the computer to sleep: Interactive authentication required.";
    ::testing::internal::CaptureStderr();
    sleep_action(app);
    // Two lines are expected: the first from the failed call with its D-Bus names, the second from
    // the notice with the person's text alone.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Noctavo: org.freedesktop.login1.Suspend: org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: "
              "Interactive authentication required.\n"
              "Noctavo: " +
                  text + "\n");
    EXPECT_EQ(fakes.events->events(), (std::vector<fake::Event>{{"notice", "\"" + text + "\""}}));
}

TEST_F(LogindActions, ARefusedLockBecomesANoticeInTheUsersLanguage) {
    // From here on Lock is refused, so the tests that need a successful lock come earlier.
    buses->add_method(Bus::system, kLogind, kSessionPath, "org.freedesktop.login1.Session", "Lock", "", "", kDenied);
    fake::FakeDesktop fakes;
    fakes.language->set("fr_FR.UTF-8");
    Desktop desktop = fakes.desktop();
    desktop.power = power;
    const AppHandle app(desktop);
    ::testing::internal::CaptureStderr();
    lock_screen_action(app);
    // The literal is split after \\xA9 because the c of \"cran\" is a hex digit and would be read
    // as part of the escape. Only the sentence is translated; logind's own message stays as it
    // came.
    const std::string text =
        "Impossible de verrouiller l\xE2\x80\x99\xC3\xA9"
        "cran: Interactive authentication required.";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Noctavo: org.freedesktop.login1.Lock: org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: "
              "Interactive authentication required.\n"
              "Noctavo: " +
                  text + "\n");
    EXPECT_EQ(fakes.events->events(), (std::vector<fake::Event>{{"notice", "\"" + text + "\""}}));
}

}  // namespace
}  // namespace noctavo::platform
