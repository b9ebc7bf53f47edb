// The D-Bus keep-awake facility against python-dbusmock services on private buses:
// logind's inhibitors on the system bus, the desktop portal, the screen saver and GNOME's
// session manager on the session bus, each of which may refuse, go away or come back.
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
    // In an ordinary run the variable is unset and this returns at once, so the tests go on. With
    // it set, the process never gets past this initialiser to main.
    if (!std::getenv(kHolderEnv)) return false;
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, false);
    if (!taken) {
        std::fprintf(stderr, "holder: %s\n", taken.error().c_str());
        _exit(2);
    }
    // pause returns after a signal that has a handler, so the loop keeps the request held until
    // the process is killed.
    for (;;) pause();
}();

// An empty list as gdbus prints it: with no element to show the type, the text carries the
// annotation @a(ssssuu), and the line break belongs to the output.
constexpr const char* kNoInhibitors = "(@a(ssssuu) [],)\n";
// What is inhibited, who, why, the mode, then a user and a process number. The same two numbers
// are expected for a request made by a child process, so they are constants of the mock. Comparing
// the whole text also proves that there is exactly one inhibitor.
constexpr const char* kOurInhibitor =
    "([('sleep:idle', 'Noctavo', 'Noctavo keeps this computer awake', 'block', uint32 1000, uint32 123456)],)\n";

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kGnome = "org.gnome.SessionManager";
constexpr const char* kGnomePath = "/org/gnome/SessionManager";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInhibit = "org.freedesktop.portal.Inhibit";
constexpr const char* kPortalTemplate = NOCTAVO_TEST_DATA "/platform/linux/fixtures/dbusmock/inhibit_portal.py";
// logind that refuses every inhibitor lock (python-dbusmock --template PATH).
constexpr const char* kRefusingLogind = NOCTAVO_TEST_DATA "/support/dbusmock/refusing_logind.py";
constexpr const char* kNoRequestsClosed = "(@ao [],)\n";
constexpr const char* kNoCalls = "(@a(tav) [],)\n";

// The search goes on one character after each match, so overlapping matches would count too:
// \"aa\" is found twice in \"aaa\".
int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class DbusKeepAwakeTest : public ::testing::Test {
protected:
    // No X display here: the X server's own screen saver has a suite of its own.
    void SetUp() override { unsetenv("DISPLAY"); }

    // Each test has buses of its own, so a service started by one test, and the calls it recorded,
    // cannot show up in another.
    PrivateBuses buses;

    // Returns the process so that a test can stop it and start a second logind under the same bus
    // name.
    test::ChildProcess& start_logind() { return buses.start_template(Bus::system, "logind", "org.freedesktop.login1"); }

    // logind as a system whose policy refuses this user an inhibitor.
    test::ChildProcess& start_refusing_logind() {
        return buses.start_template(Bus::system, kRefusingLogind, "org.freedesktop.login1");
    }

    std::string logind_calls(const std::string& method) {
        return buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.DBus.Mock.GetMethodCalls", {method});
    }

    std::string inhibitors() {
        return buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager.ListInhibitors");
    }

    // logind's mock drops an inhibitor from its main loop once the descriptor closes.
    bool inhibitors_become(const std::string& expected) {
        // Polled, because logind learns of a release only from the closed descriptor, some time
        // after reset has returned. A take needs no such wait: its inhibitor is listed once take
        // returns, so tests read inhibitors() directly.
        return test::wait_until([&] { return inhibitors() == expected; }, std::chrono::seconds(10));
    }

    // The cookie is pasted into the Python line that the mock runs for Inhibit, so it must be a
    // plain number: \"17\" becomes ret = dbus.UInt32(17). A test then looks for the same number in
    // the UnInhibit call.
    test::ChildProcess& start_screensaver(const std::string& cookie) {
        test::ChildProcess& mock = buses.start_mock(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver);
        buses.add_method(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit", "ss", "u",
                         "ret = dbus.UInt32(" + cookie + ")");
        buses.add_method(Bus::session, kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit", "u", "", "");
        return mock;
    }

    void start_gnome(const std::string& cookie) {
        buses.start_mock(Bus::session, kGnome, kGnomePath, kGnome);
        buses.add_method(Bus::session, kGnome, kGnomePath, kGnome, "Inhibit", "susu", "u",
                         "ret = dbus.UInt32(" + cookie + ")");
        // GNOME spells this method Uninhibit, the screen saver above UnInhibit. D-Bus names are
        // case-sensitive, so the two must not be made alike.
        buses.add_method(Bus::session, kGnome, kGnomePath, kGnome, "Uninhibit", "u", "", "");
    }

    // The portal answers each request with `response` in its Response signal, `delay_ms`
    // after the call (the handle it hands out is the one its handle token makes).
    test::ChildProcess& start_portal(int response = 0, int delay_ms = 0) {
        // The template takes its parameters as JSON: start_portal(0, 3000) passes {\"response\":
        // 0, \"delay_ms\": 3000}.
        return buses.start_template(
            Bus::session, kPortalTemplate, kPortal,
            "{\"response\": " + std::to_string(response) + ", \"delay_ms\": " + std::to_string(delay_ms) + "}");
    }

    // The request handles the portal was asked to close, as gdbus prints them.
    std::string closed_requests() {
        return buses.call(Bus::session, kPortal, kPortalPath, "org.freedesktop.DBus.Mock.GetClosedRequests");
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

    // The hold owns the request, so resetting it is the whole release. The facility is still alive
    // here; other tests drop it right after the take and the request stays.
    taken->reset();
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
}

TEST_F(DbusKeepAwakeTest, ReleaseOnAnotherThreadEndsTheRequest) {
    start_logind();
    start_screensaver("17");
    auto taken = make_dbus_keep_awake()->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();
    ASSERT_EQ(inhibitors(), kOurInhibitor);

    // The hold is moved into the lambda, which must be mutable to reset it. The join makes sure
    // the release has run before the checks, so the UnInhibit call can be read without polling.
    std::thread([hold = std::move(*taken)]() mutable { hold.reset(); }).join();
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
    EXPECT_NE(calls(kScreenSaver, kScreenSaverPath, "UnInhibit").find("<uint32 17>"), std::string::npos);
}

// A logind inhibitor lasts as long as its descriptor is open. SIGKILL gives the holder no chance
// to clean up, so the inhibitor can go only because the kernel closes the descriptor.
TEST_F(DbusKeepAwakeTest, DeathOfTheHolderRemovesTheInhibitor) {
    start_logind();
    char self[4096];
    // readlink adds no terminator and cuts off a longer path without an error; one byte is kept
    // back for the zero written below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    auto holder = test::ChildProcess::spawn({self}, {std::string(kHolderEnv) + "=1"});
    // Waits because the child needs time to start and take its request; killing it earlier would
    // prove nothing.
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
    // The cookie must not be given back while the request is held; the reset below has to be what
    // does it.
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
    // Flag 8 is idle alone: logind already stops the sleep, so GNOME is asked only to keep the
    // display on. Without logind the fallback tests expect 12, suspend and idle together.
    EXPECT_NE(inhibit.find("[<'com.quoxalabs.noctavo'>, <uint32 0>, <'Noctavo keeps this computer awake'>, "
                           "<uint32 8>]"),
              std::string::npos)
        << inhibit;
    taken->reset();
    const std::string uninhibit = calls(kGnome, kGnomePath, "Uninhibit");
    EXPECT_NE(uninhibit.find("[<uint32 31>]"), std::string::npos) << uninhibit;
}

TEST_F(DbusKeepAwakeTest, WithoutAnythingThatStopsIdleSleepTheTakeFailsWithEveryReason) {
    auto facility = make_dbus_keep_awake();
    auto refused = facility->take(AwakeTexts{}, true);
    ASSERT_FALSE(refused.ok());
    const std::string& error = refused.error();
    // rfind from position 0 matches only at the very start, so logind's reason has to come first.
    // The reasons of the portal and of GNOME follow, each after \"; \".
    EXPECT_EQ(error.rfind("system: org.freedesktop.login1: org.freedesktop.DBus.Error.ServiceUnknown: ", 0), 0u)
        << error;
    EXPECT_NE(error.find("; org.freedesktop.portal.Desktop: org.freedesktop.DBus.Error.ServiceUnknown: "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("; org.gnome.SessionManager: org.freedesktop.DBus.Error.NameHasNoOwner: "), std::string::npos)
        << error;

    // A screen saver keeps the display on, but the system may still sleep: no request.
    start_screensaver("9");
    EXPECT_FALSE(facility->take(AwakeTexts{}, true).ok());
    EXPECT_EQ(calls(kScreenSaver, kScreenSaverPath, "Inhibit"), kNoCalls) << "nothing is taken for a failed take";
}

TEST_F(DbusKeepAwakeTest, ARefusedLogindInhibitorIsNoRequestEvenWithTheDisplayKeptOn) {
    start_refusing_logind();
    start_screensaver("12");
    SessionState s = make_session_state(make_dbus_keep_awake());
    // The display flag is set before the session starts, so activation asks for both kinds of
    // request, and the screen saver would have been able to grant its part.
    ASSERT_TRUE(session_set_keep_display(s, true).ok());

    auto activated = session_activate(s, 30, 1'000'000);
    ASSERT_FALSE(activated.ok());
    EXPECT_EQ(activated.error().rfind("system: org.freedesktop.login1: org.freedesktop.DBus.Error.AccessDenied: "
                                      "Permission denied",
                                      0),
              0u)
        << activated.error();
    // A failed activation must leave the session as it was: not active, and with no manual request
    // noted.
    EXPECT_FALSE(session_snapshot(s).active);
    EXPECT_FALSE(s.manual);
    EXPECT_NE(logind_calls("Inhibit"), kNoCalls) << "logind was asked";
    EXPECT_EQ(inhibitors(), kNoInhibitors);
    EXPECT_EQ(calls(kScreenSaver, kScreenSaverPath, "Inhibit"), kNoCalls);
}

// Where logind is not reachable or refuses, the desktop portal, then GNOME's session
// manager, each asked for suspend|idle (4|8), stop idle sleep instead. The portal holds
// only once it has answered its request with 0: a refusal (xdg-desktop-portal-gtk outside
// GNOME answers 2), a cancel, or no answer within the time-out passes on to GNOME.
enum class Portal { absent, grants, cancels, refuses, late };

// One line of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits. portal_says is read only when used is empty.
struct FallbackRow {
    std::string name;
    bool logind;  // running, but refusing
    Portal portal;
    bool gnome;
    std::string used;         // the service that holds the request, or "" for none
    std::string portal_says;  // what the failure says of the portal, when none holds
};

class FallbackTest : public DbusKeepAwakeTest, public ::testing::WithParamInterface<FallbackRow> {};

TEST_P(FallbackTest, TheFirstServiceThatGrantsItHoldsTheRequest) {
    const FallbackRow& row = GetParam();
    if (row.logind) start_refusing_logind();
    switch (row.portal) {
        case Portal::absent:
            break;
        case Portal::grants:
            start_portal(0);
            break;
        case Portal::cancels:
            start_portal(1);
            break;
        case Portal::refuses:
            start_portal(2);
            break;
        case Portal::late:
            start_portal(0, 3000);  // well after the facility's time-out below
            break;
    }
    if (row.gnome) start_gnome("41");
    // The time-out decides what counts as late: the portal's 3000 ms lie well beyond these 1000
    // ms. The table's error text, \"within 1000 ms\", repeats the number and must change with it.
    auto taken = make_dbus_keep_awake(std::chrono::milliseconds(1000))->take(AwakeTexts{}, false);
    // A portal on the bus is asked in every row, even when it goes on to refuse, so its call is
    // checked before the outcomes part. The flags are 4|8 = 12.
    if (row.portal != Portal::absent) {
        const std::string inhibit = calls(kPortal, kPortalPath, "Inhibit");
        EXPECT_NE(inhibit.find("<uint32 12>, <{'handle_token': <'noctavo"), std::string::npos) << inhibit;
        EXPECT_NE(inhibit.find("'reason': <'Noctavo keeps this computer awake'>}>]"), std::string::npos) << inhibit;
    }

    // Nothing granted the request. The text searched for starts with \"; \", so the portal's
    // reason must come after another one.
    if (row.used.empty()) {
        ASSERT_FALSE(taken.ok());
        EXPECT_NE(taken.error().find("; org.freedesktop.portal.Desktop: " + row.portal_says), std::string::npos)
            << taken.error();
        return;
    }
    ASSERT_TRUE(taken.ok()) << taken.error();
    if (row.used == kPortal) {
        // Only a running GNOME mock can be asked for its record, hence the condition. An empty
        // record shows that the services are tried in turn and not all at once.
        if (row.gnome) {
            EXPECT_EQ(calls(kGnome, kGnomePath, "Inhibit"), kNoCalls) << "the portal granted it first";
        }
        // Closing the request handle is what ends a portal inhibition, so it must stay open until
        // the reset.
        EXPECT_EQ(closed_requests(), kNoRequestsClosed);
        taken->reset();
        EXPECT_NE(closed_requests().find("/org/freedesktop/portal/desktop/request/"), std::string::npos)
            << "the request handle is closed on release";
    } else {
        const std::string inhibit = calls(kGnome, kGnomePath, "Inhibit");
        EXPECT_NE(inhibit.find("[<'com.quoxalabs.noctavo'>, <uint32 0>, <'Noctavo keeps this computer awake'>, "
                               "<uint32 12>]"),
                  std::string::npos)
            << inhibit;
        // Without this close the portal could still grant the request after GNOME had taken over,
        // leaving an inhibition that no hold would end.
        if (row.portal == Portal::late) {
            EXPECT_NE(closed_requests().find("/org/freedesktop/portal/desktop/request/"), std::string::npos)
                << "a request the portal did not answer in time is ended";
        }
        taken->reset();
        EXPECT_NE(calls(kGnome, kGnomePath, "Uninhibit").find("[<uint32 41>]"), std::string::npos);
    }
}

// Columns: name, refusing logind, portal, GNOME, holder, portal's reason. With false, logind is
// not on the bus at all; both cases must pass on to the next service. In the first row GNOME runs
// as well, to show that the portal goes before it.
INSTANTIATE_TEST_SUITE_P(
    Rows, FallbackTest,
    ::testing::Values(FallbackRow{"NoLogindThePortal", false, Portal::grants, true, kPortal, ""},
                      FallbackRow{"RefusingLogindThePortal", true, Portal::grants, false, kPortal, ""},
                      FallbackRow{"NoLogindNoPortalGnome", false, Portal::absent, true, kGnome, ""},
                      FallbackRow{"RefusingLogindNoPortalGnome", true, Portal::absent, true, kGnome, ""},
                      FallbackRow{"PortalRefusesGnome", false, Portal::refuses, true, kGnome, ""},
                      FallbackRow{"PortalCancelsGnome", true, Portal::cancels, true, kGnome, ""},
                      FallbackRow{"PortalAnswersLateGnome", false, Portal::late, true, kGnome, ""},
                      FallbackRow{"PortalRefusesNothingElse", false, Portal::refuses, false, "",
                                  "the inhibit request was refused (response 2)"},
                      FallbackRow{"PortalAnswersLateNothingElse", true, Portal::late, false, "",
                                  "no answer to the inhibit request within 1000 ms"}),
    [](const auto& row) { return row.param.name; });

// A portal that cannot inhibit suspend, started late (after the first take) or restarted:
// each take asks it again, and GNOME keeps holding suspend|idle, never idle alone.
TEST_F(DbusKeepAwakeTest, ARetakeNeverWeakensTheHoldThatWorks) {
    // There is no logind here, so GNOME holds the request from the start and the portal, which is
    // asked before it, is free to appear later.
    start_gnome("52");
    SessionState s = make_session_state(make_dbus_keep_awake());
    ASSERT_TRUE(session_set_keep_display(s, true).ok());
    ASSERT_TRUE(session_activate(s, std::nullopt, 1'000'000).ok());

    test::ChildProcess& portal = start_portal(2);
    // The hold hears of the new service through the bus, some time after the mock has started, so
    // the test polls.
    ASSERT_TRUE(test::wait_until([&] { return s.request->hold->needs_renewal(); })) << "the portal appeared";
    auto renewed = session_renew_request(s);
    // The outer optional tells whether a renewal was tried, the inner status whether it worked.
    // Here it must be tried and succeed, as GNOME grants again what the portal refuses.
    ASSERT_TRUE(renewed.has_value());
    EXPECT_TRUE(renewed->ok()) << renewed->error();

    portal.stop();
    start_portal(2);
    ASSERT_TRUE(test::wait_until([&] { return s.request->hold->needs_renewal(); })) << "the portal came back";
    renewed = session_renew_request(s);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_TRUE(renewed->ok()) << renewed->error();
    EXPECT_TRUE(session_snapshot(s).active);
    EXPECT_NE(calls(kPortal, kPortalPath, "Inhibit"), kNoCalls) << "the portal was asked";

    // Every take asked GNOME for suspend|idle once (the display's idle is part of it).
    const std::string inhibit = calls(kGnome, kGnomePath, "Inhibit");
    // Three takes: the activation and the two renewals. A flag of 8 anywhere would mean that a
    // retake had given up the suspend part.
    EXPECT_EQ(count_of(inhibit, "<uint32 12>]"), 3) << inhibit;
    EXPECT_EQ(inhibit.find("<uint32 8>]"), std::string::npos) << inhibit;
    // Each of the two renewals gave back the hold it replaced. The third hold still belongs to the
    // session, so it has no Uninhibit yet. The mock hands out the same cookie, 52, each time.
    EXPECT_EQ(count_of(calls(kGnome, kGnomePath, "Uninhibit"), "<uint32 52>"), 2);
}

TEST_F(DbusKeepAwakeTest, ALogindRestartNeedsRenewalAndTheNewLogindHoldsTheRequest) {
    test::ChildProcess& first = start_logind();
    SessionState s = make_session_state(make_dbus_keep_awake());
    ASSERT_TRUE(session_set_keep_display(s, false).ok());
    ASSERT_TRUE(session_activate(s, std::nullopt, 1'000'000).ok());
    ASSERT_EQ(inhibitors(), kOurInhibitor);
    // With no change among the services there is nothing to renew, and the empty optional says so
    // without making a new request.
    EXPECT_FALSE(session_renew_request(s).has_value()) << "nothing changed yet";

    first.stop();
    start_logind();
    // The list has to be empty at this point, so that the inhibitor found after the renewal can
    // only come from the new logind.
    ASSERT_EQ(inhibitors(), kNoInhibitors) << "the new logind knows nothing of the old inhibitor";
    ASSERT_TRUE(test::wait_until([&] { return s.request->hold->needs_renewal(); }));
    const auto renewed = session_renew_request(s);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_TRUE(renewed->ok()) << renewed->error();
    EXPECT_TRUE(session_snapshot(s).active);
    EXPECT_EQ(inhibitors(), kOurInhibitor);
    // The new hold starts out settled; if the old change still counted, each check would renew the
    // request again.
    EXPECT_FALSE(s.request->hold->needs_renewal());
}

TEST_F(DbusKeepAwakeTest, ALogindThatComesBackRefusingLeavesNothingHeldUntilAServiceAppears) {
    test::ChildProcess& first = start_logind();
    SessionState s = make_session_state(make_dbus_keep_awake());
    ASSERT_TRUE(session_activate(s, std::nullopt, 1'000'000).ok());

    first.stop();
    test::ChildProcess& refusing = start_refusing_logind();
    // The first hold was lost with the old logind, but the session finds out only when the renewal
    // below tries to replace it.
    ASSERT_TRUE(test::wait_until([&] { return s.request->hold->needs_renewal(); }));
    const auto renewed = session_renew_request(s);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_FALSE(renewed->ok());
    // A renewal that fails must not leave the session claiming to keep the computer awake.
    EXPECT_FALSE(session_snapshot(s).active);
    EXPECT_FALSE(session_renew_request(s).has_value()) << "no new service, no new attempt";

    refusing.stop();
    start_logind();
    // With nothing held there is no hold to ask, so the wait calls the renewal itself. It returns
    // an empty optional until the new logind is noticed; the first call with a value is also the
    // one that takes the request.
    ASSERT_TRUE(test::wait_until([&] { return session_renew_request(s).has_value(); }));
    EXPECT_TRUE(session_snapshot(s).active);
    EXPECT_EQ(inhibitors(), kOurInhibitor);
}

TEST_F(DbusKeepAwakeTest, TheScreenSaverServiceIsInhibitedAgainWhenItComesBack) {
    start_logind();
    test::ChildProcess& first = start_screensaver("5");
    auto facility = make_dbus_keep_awake();
    auto taken = facility->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();

    first.stop();
    ASSERT_TRUE(test::wait_until([&] { return (*taken)->needs_renewal(); }));
    // The new take runs before the assignment drops the old hold. It succeeds without the screen
    // saver, because logind alone stops the sleep.
    taken = facility->take(AwakeTexts{}, true);  // the screen saver is away
    ASSERT_TRUE(taken.ok()) << taken.error();
    // A missing screen saver is no reason to renew; otherwise the request would be retaken over
    // and over until the service came back.
    EXPECT_FALSE((*taken)->needs_renewal());

    start_screensaver("6");
    ASSERT_TRUE(test::wait_until([&] { return (*taken)->needs_renewal(); }));
    taken = facility->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();
    // This mock is a new process with an empty record, so an Inhibit call in it can only come from
    // the last take.
    EXPECT_NE(calls(kScreenSaver, kScreenSaverPath, "Inhibit").find("'Noctavo'"), std::string::npos);
}

TEST_F(DbusKeepAwakeTest, ServicesTheRequestDoesNotUseLeaveItAlone) {
    start_logind();
    auto facility = make_dbus_keep_awake();
    auto taken = facility->take(AwakeTexts{}, true);
    ASSERT_TRUE(taken.ok()) << taken.error();
    const std::uint64_t stamp = facility->service_stamp();
    // logind holds it, so the portal is not asked: its coming and going does not matter,
    // though it counts for a take that failed.
    test::ChildProcess& portal = start_portal();
    portal.stop();
    // The stamp grows once the facility has noticed the change. Waiting for it first gives the
    // check below its meaning: the hold ignored the portal, rather than not having heard of it
    // yet.
    ASSERT_TRUE(test::wait_until([&] { return facility->service_stamp() > stamp; }));
    EXPECT_FALSE((*taken)->needs_renewal());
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
    // Polled, since the old inhibitor may still be listed for a moment next to the new one while
    // the request is renewed.
    EXPECT_TRUE(inhibitors_become(kOurInhibitor)) << inhibitors();
    EXPECT_NE(calls(kScreenSaver, kScreenSaverPath, "Inhibit").find("'Noctavo'"), std::string::npos);

    // The times are in milliseconds and the duration in minutes: 1,000,000 + 30 * 60,000 =
    // 2,800,000 is the exact end, and a timer asked at that moment has already expired.
    EXPECT_TRUE(session_expire_timer(s, 1'000'000 + 30 * 60'000));
    EXPECT_TRUE(inhibitors_become(kNoInhibitors)) << inhibitors();
    EXPECT_NE(calls(kScreenSaver, kScreenSaverPath, "UnInhibit").find("<uint32 77>"), std::string::npos);
}

}  // namespace
}  // namespace noctavo::platform
