/*
 * Drives the engine by hand: a test moves the fake clock, calls engine_tick, and reads what
 * reached the fake notifier, tray, events, power actions and keep-awake requests. Minutes of a
 * session thus pass without waiting, and times can be compared exactly. Shared state is changed
 * under its own lock, in a block that ends before the next tick. Only the sleep action and the
 * engine loop run on other threads, so those tests wait for a result with a time limit.
 */
#include "core/app/engine.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/app/session_actions.h"
#include "core/engine_rig.h"
#include "core/tray/tray_icons.h"

namespace noctavo {
namespace {

using test::EngineRig;
using test::kStartMs;

// Milliseconds the fake clock moves before each tick.
constexpr std::uint64_t kTick = 2000;

// Moves the clock first, so the last tick sees the full time: 60'000 gives 30 ticks, the last one
// exactly a minute later. A time that is no multiple of kTick is rounded up to a whole tick.
void tick_for(EngineRig& rig, std::uint64_t ms) {
    for (std::uint64_t t = 0; t < ms; t += kTick) {
        rig.fakes.clock->advance(kTick);
        engine_tick(rig.app);
    }
}

TEST(EngineTick, ThirtyMinutesAreWarnedOnceAtFiveMinutesLeft) {
    Settings settings;
    settings.warnMin = 5;
    EngineRig rig(settings);
    ASSERT_TRUE(start_session(rig.app, 30));
    std::uint64_t warned_at = 0;
    // Thirty minutes are 900 ticks; the limit of 1000 only stops the loop if the session never
    // ends.
    for (int i = 0; i < 1000 && rig.snapshot().manual; ++i) {
        rig.fakes.clock->advance(kTick);
        engine_tick(rig.app);
        // Keeps the time of the first notification; the comparison of the whole list below shows
        // that no second one followed.
        if (warned_at == 0 && !rig.fakes.notifier->shown().empty()) warned_at = rig.fakes.clock->now_ms();
    }
    EXPECT_EQ(warned_at, kStartMs + 25 * 60'000);
    EXPECT_EQ(rig.fakes.notifier->shown(),
              (std::vector<fake::Notification>{
                  {"Noctavo is about to turn off", "5 min left. Extend it from the tray or open Noctavo."}}));
    EXPECT_EQ(rig.fakes.clock->now_ms(), kStartMs + 30 * 60'000);  // ended at its time
    EXPECT_EQ(rig.keep_awake->in_force(), 0);
}

TEST(EngineTick, AShortSessionIsWarnedAtTheFirstTickWithTheMinutesLeft) {
    Settings settings;
    settings.warnMin = 5;
    settings.onFinish = OnFinish::sleep;
    settings.lastMinutes = 3;
    EngineRig rig(settings);
    rig.fakes.language->set("es-ES");
    ASSERT_TRUE(start_session(rig.app, 3));
    // The session is shorter than the warning time, so the first tick already warns. 2:58 is left
    // then, and the text says 3 minutes, not 2.
    tick_for(rig, kTick);
    ASSERT_EQ(rig.fakes.notifier->shown().size(), 1u);
    EXPECT_EQ(rig.fakes.notifier->shown()[0].title, "Noctavo se desactivar\xC3\xA1 pronto");
    EXPECT_EQ(rig.fakes.notifier->shown()[0].body,
              "Quedan 3 min. Prorroga desde la bandeja o abre Noctavo. Despu\xC3\xA9s el equipo se suspender\xC3\xA1.");
    // Thirty more ticks inside the warning time add no further notification.
    tick_for(rig, 60'000);
    EXPECT_EQ(rig.fakes.notifier->shown().size(), 1u);
}

TEST(EngineTick, ExtendingAfterTheWarningAllowsANewOne) {
    EngineRig rig;
    ASSERT_TRUE(start_session(rig.app, 3));
    tick_for(rig, kTick);
    ASSERT_EQ(rig.fakes.notifier->shown().size(), 1u);
    {
        auto session = rig.state().session.lock();
        // Adds to the time that is left: 2:58 becomes 32:58, which is outside the warning time
        // again.
        ASSERT_TRUE(session_extend(*session, 30, rig.fakes.clock->now_ms()));
    }
    tick_for(rig, 27 * 60'000);  // 5:58 left
    EXPECT_EQ(rig.fakes.notifier->shown().size(), 1u);
    // 4:58 is left, so the five-minute mark has been crossed a second time.
    tick_for(rig, 60'000);
    EXPECT_EQ(rig.fakes.notifier->shown().size(), 2u);
}

TEST(EngineTick, NoWarningWithWarnMinZeroOrWithoutLimit) {
    Settings settings;
    settings.warnMin = 0;
    EngineRig rig(settings);
    ASSERT_TRUE(start_session(rig.app, 3));
    // One minute past the end, so the whole life of the session has gone by without a warning.
    tick_for(rig, 4 * 60'000);
    EXPECT_FALSE(rig.snapshot().manual);
    EngineRig unlimited;
    ASSERT_TRUE(start_session(unlimited.app, std::nullopt));
    tick_for(unlimited, 10 * 60'000);
    EXPECT_TRUE(rig.fakes.notifier->shown().empty());
    EXPECT_TRUE(unlimited.fakes.notifier->shown().empty());
    EXPECT_TRUE(unlimited.snapshot().active);
}

TEST(EngineTick, AFailedNotificationIsReportedAndNotRepeated) {
    EngineRig rig;
    rig.fakes.notifier->fail_with("no notification service");
    ASSERT_TRUE(start_session(rig.app, 3));
    ::testing::internal::CaptureStderr();
    // Ten ticks within the warning time print one line: a failed attempt counts as the warning and
    // is not tried again.
    tick_for(rig, 10 * kTick);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Noctavo: could not show the notification: no notification service\n");
}

TEST(EngineTick, TheEndRefreshesTheTrayAndStartsSleepEvenWhileARuleHolds) {
    Settings settings = test::schedule_all_day();
    settings.onFinish = OnFinish::sleep;
    settings.lastMinutes = 1;
    EngineRig rig(settings);
    ASSERT_TRUE(start_session(rig.app, 1));
    tick_for(rig, kTick);  // the schedule starts holding
    // Counted after the schedule took hold, because that change sends an awake-state event of its
    // own.
    const auto awake_states = rig.count("awake-state");
    // 2 + 56 = 58 seconds have passed. The end must not come early, so neither an event nor a
    // sleep is expected yet.
    tick_for(rig, 56'000);  // 2 s left
    EXPECT_EQ(rig.count("awake-state"), awake_states);
    EXPECT_EQ(rig.fakes.power->sleeps(), 0);
    tick_for(rig, kTick);  // now = untilMs
    const SessionSnapshot s = rig.snapshot();
    EXPECT_FALSE(s.manual);
    // The schedule keeps the computer awake after the timed session is over, and the end action
    // must run all the same.
    EXPECT_TRUE(s.active);
    EXPECT_EQ(rig.count("awake-state"), awake_states + 1);
    EXPECT_EQ(rig.fakes.tray->menu().entries[0].label, "Activate (1 min)");
    EXPECT_EQ(rig.fakes.tray->tooltip(), "Noctavo: awake (automatic) \xC2\xB7 schedule");
    // The sleep runs on a detached thread, so the test waits for it instead of reading the count
    // at once.
    EXPECT_TRUE(rig.fakes.power->wait_for([](const fake::FakePowerActions& p) { return p.sleeps(); }, 1));
    // Later ticks must not start the end action again.
    tick_for(rig, 10 * kTick);
    EXPECT_EQ(rig.fakes.power->sleeps(), 1);
}

TEST(EngineTick, NoSleepWhenTheEndActionIsNone) {
    EngineRig rig;
    ASSERT_TRUE(start_session(rig.app, 1));
    // One tick beyond the session's 60 seconds.
    tick_for(rig, 62'000);
    EXPECT_FALSE(rig.snapshot().manual);
    spawn_detached([] {});  // let any stray detached thread have run
    EXPECT_FALSE(rig.fakes.power->wait_for([](const fake::FakePowerActions& p) { return p.sleeps(); }, 1,
                                           std::chrono::milliseconds(100)));
}

TEST(EngineTick, ABatteryBlockPausesATimedSessionThatIsStillWarnedAndStillEnds) {
    EngineRig rig;  // floor 20 % on by default
    rig.set_battery(10, true);
    // The tick takes in the battery level, so the block is in place before the session starts.
    tick_for(rig, kTick);
    EXPECT_EQ(rig.snapshot().autoStatus.block, Block::lowBattery);
    ASSERT_TRUE(start_session(rig.app, 10));
    // The session exists but is held back: it is manual without being active, and no request goes
    // to the system.
    EXPECT_FALSE(rig.snapshot().active);
    EXPECT_EQ(rig.keep_awake->in_force(), 0);
    EXPECT_EQ(rig.fakes.tray->tooltip(), "Noctavo: paused by battery");
    // Only the sizes of the two images are compared, as a short way to tell which icon is set.
    EXPECT_EQ(rig.fakes.tray->icon().size(), idle_icon_png().size());
    // The countdown goes on during the pause: 5:00 is left here, which is when the warning is due.
    tick_for(rig, 5 * 60'000);
    EXPECT_EQ(rig.fakes.notifier->shown().size(), 1u);
    tick_for(rig, 5 * 60'000);
    EXPECT_FALSE(rig.snapshot().manual);
    // No request was taken at any time, from start to end.
    EXPECT_EQ(rig.keep_awake->takes(), 0);
}

TEST(EngineTick, StatisticsCountOnlyWhatTheSnapshotHoldsActive) {
    EngineRig rig;
    tick_for(rig, 10 * kTick);
    ASSERT_TRUE(start_session(rig.app, 60));
    tick_for(rig, 10 * kTick);
    {
        auto stats = rig.state().stats.lock();
        // The ten idle ticks add nothing to the count: ten ticks of the session give 10 * 2000 =
        // 20'000 ms, both awake and manual.
        ASSERT_EQ(stats->records.size(), 1u);
        EXPECT_EQ(stats->records[0].date, "2026-03-05");
        EXPECT_EQ(stats->records[0].awake, 10 * kTick);
        EXPECT_EQ(stats->records[0].manual, 10 * kTick);
    }
    rig.set_battery(10, true);  // paused: manual but not awake
    tick_for(rig, 10 * kTick);
    auto stats = rig.state().stats.lock();
    // The paused ticks add no awake time, so the figure is the same as before. The lock is held
    // until the test ends, which is fine only because no tick follows.
    EXPECT_EQ(stats->records[0].awake, 10 * kTick);
}

TEST(EngineTick, TelemetryEveryTickAwakeStateOnlyOnChange) {
    EngineRig rig;
    rig.set_battery(47, true);
    tick_for(rig, 5 * kTick);
    const auto telemetry = rig.fakes.events->events_named("telemetry");
    ASSERT_EQ(telemetry.size(), 5u);
    EXPECT_EQ(telemetry.back().payload, R"({"netBytesPerSec":0,"onAc":false,"batteryPct":47})");
    EXPECT_EQ(rig.count("awake-state"), 0u);  // every rule off, 47 % is above the floor
    EXPECT_EQ(rig.fakes.tray->tooltip_sets(), 0);

    ASSERT_TRUE(start_session(rig.app, 30));
    // Starting the session sends the event itself, without waiting for a tick.
    EXPECT_EQ(rig.count("awake-state"), 1u);
    const int menus = rig.fakes.tray->menu_sets();
    tick_for(rig, 3 * kTick);
    EXPECT_EQ(rig.count("awake-state"), 1u);
    EXPECT_EQ(rig.fakes.tray->menu_sets(), menus);  // only the countdown moves
    // Three ticks are 6 seconds, so 30:00 has become 29:54: the tooltip is renewed while the menu
    // stays as it was.
    EXPECT_EQ(rig.fakes.tray->tooltip(), "Noctavo: awake \xC2\xB7 29:54 left");
}

TEST(EngineTick, WithoutATrayIconEventsStillFlow) {
    EngineRig rig(test::schedule_all_day());
    // With the icon gone there is nothing to refresh, but the page must still get its events: one
    // change of state and a telemetry event for each of the two ticks.
    rig.fakes.trays->remove(kMainTrayId);
    tick_for(rig, 2 * kTick);
    EXPECT_EQ(rig.count("awake-state"), 1u);
    EXPECT_EQ(rig.count("telemetry"), 2u);
    EXPECT_TRUE(rig.snapshot().active);
}

TEST(EngineTick, NetworkRateReachesTelemetryAndTheRule) {
    Settings settings;
    settings.network.enabled = true;
    settings.network.thresholdKbps = 500;
    EngineRig rig(settings);
    {
        auto monitor = rig.state().monitor.lock();
        // The first reading is only the starting point; a rate needs two. The monitor's lock
        // guards the fake's totals as well.
        rig.network->totals = {{"eth0", 0, 0}};
    }
    tick_for(rig, kTick);
    {
        auto monitor = rig.state().monitor.lock();
        // 1'024'000 bytes more within one tick of 2 seconds give 512'000 bytes per second.
        rig.network->totals = {{"eth0", 1'024'000, 0}};
    }
    tick_for(rig, kTick);
    EXPECT_EQ(rig.fakes.events->events_named("telemetry").back().payload,
              R"({"netBytesPerSec":512000,"onAc":null,"batteryPct":null})");
    EXPECT_EQ(rig.snapshot().autoStatus.reasons, std::vector<Reason>{Reason::network});
}

TEST(EngineTick, ARequestTheSystemDroppedIsTakenAgainQuietly) {
    EngineRig rig;
    ASSERT_TRUE(start_session(rig.app, 30));
    tick_for(rig, kTick);
    const auto awake_states = rig.count("awake-state");
    rig.keep_awake->drop_holds();
    ::testing::internal::CaptureStderr();
    tick_for(rig, kTick);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // One request from the start of the session and one after the system dropped it.
    EXPECT_EQ(rig.keep_awake->takes(), 2);
    EXPECT_EQ(rig.keep_awake->in_force(), 1);
    EXPECT_TRUE(rig.snapshot().active);
    EXPECT_EQ(rig.count("awake-state"), awake_states) << "nothing changed that the tray shows";
}

TEST(EngineTick, ARequestThatCannotBeTakenAgainShowsAndIsTriedWhenAServiceReturns) {
    EngineRig rig;
    ASSERT_TRUE(start_session(rig.app, 30));
    tick_for(rig, kTick);
    const auto awake_states = rig.count("awake-state");
    rig.keep_awake->drop_holds();
    rig.keep_awake->set_failure("system: org.freedesktop.login1: gone");
    ::testing::internal::CaptureStderr();
    // The first of the three ticks finds the request lost and reports it; the other two must stay
    // silent.
    tick_for(rig, 3 * kTick);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Noctavo: could not keep this computer awake: system: org.freedesktop.login1: gone\n")
        << "said once, not every tick";
    EXPECT_EQ(rig.keep_awake->in_force(), 0);
    EXPECT_FALSE(rig.snapshot().active);
    // The user's session is kept while the request is missing, which is what lets it become active
    // again below.
    EXPECT_TRUE(rig.snapshot().manual);
    EXPECT_EQ(rig.count("awake-state"), awake_states + 1) << "the tray and the page show it";
    EXPECT_EQ(rig.fakes.tray->icon().size(), idle_icon_png().size());
    EXPECT_EQ(rig.fakes.tray->tooltip().find("awake"), std::string::npos) << rig.fakes.tray->tooltip();

    rig.keep_awake->set_failure(std::nullopt);
    // The failure is lifted before the service is announced, so the attempt made in the next tick
    // can succeed.
    rig.keep_awake->service_appears();
    tick_for(rig, kTick);
    EXPECT_TRUE(rig.snapshot().active);
    EXPECT_EQ(rig.keep_awake->in_force(), 1);
    EXPECT_EQ(rig.count("awake-state"), awake_states + 2);
}

TEST(EngineLoop, TicksAtOnceThenEveryPeriodUntilStopped) {
    EngineRig rig;
    // Declared after the rig and so destroyed before it: the thread is stopped and joined while
    // the rig still exists.
    std::jthread engine([&rig](std::stop_token stop) { engine_loop(rig.app, stop); });
    // Borrows the power fake's timed wait to watch the telemetry count; the fake passed to the
    // function is not used.
    EXPECT_TRUE(rig.fakes.power->wait_for(
        [&rig](const fake::FakePowerActions&) { return static_cast<int>(rig.count("telemetry")); }, 1,
        std::chrono::milliseconds(1000)));
    engine.request_stop();
    engine.join();  // the sleep between ticks ends as soon as a stop is asked for
    // One event shows that the loop ticked at once and that the stop came before a second tick.
    EXPECT_EQ(rig.count("telemetry"), 1u);
}

TEST(EngineTick, LocalDateFormat) {
    EXPECT_EQ(format_local_date({2026, 3, 5, 0, 0, 0, 3}), "2026-03-05");
    // A year below 1000 is filled with zeros to four digits, so dates keep one length and sort
    // correctly as text.
    EXPECT_EQ(format_local_date({999, 12, 31, 0, 0, 0, 0}), "0999-12-31");
}

}  // namespace
}  // namespace noctavo
