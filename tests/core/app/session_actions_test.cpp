/*
 * Calls start_session and toggle_session on an EngineRig and reads back their effects: the
 * snapshot, the settings in memory and on disk, the tray and the events for the page. Where a
 * schedule or a battery level matters, engine_tick runs first so that the engine has taken it in
 * before the session starts. Time moves only when a test advances the fake clock, which makes end
 * times exact. Screen locks are awaited with a time limit instead of being read at once.
 */
#include "core/app/session_actions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/app/engine.h"
#include "core/engine_rig.h"
#include "core/tray/tray_icons.h"

namespace noctavo {
namespace {

using test::EngineRig;
using test::kStartMs;

std::string read_text(const std::filesystem::path& path) {
    // A missing file just leaves the stream failed, and the result is then an empty string, so a
    // search in it finds nothing.
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

bool settings_file_says_last_minutes(const EngineRig& rig, const std::string& value) {
    return read_text(rig.dir / "settings.json").find("\"lastMinutes\": " + value) != std::string::npos;
}

TEST(StartSession, RemembersTheDurationAndWritesItOnlyWhenItChanged) {
    EngineRig rig;
    auto first = start_session(rig.app, 30);
    ASSERT_TRUE(first);
    // 30 minutes are 30 * 60 * 1000 = 1,800,000 ms, counted from the fake clock's starting time.
    EXPECT_EQ(first->untilMs, kStartMs + 1'800'000);
    EXPECT_EQ(rig.settings().lastMinutes, 30u);
    EXPECT_TRUE(settings_file_says_last_minutes(rig, "30"));

    // Removing the file makes any later write visible: if the second start saved the settings, the
    // file would be back.
    std::filesystem::remove(rig.dir / "settings.json");
    rig.fakes.clock->advance(60'000);
    auto second = start_session(rig.app, 30);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->untilMs, kStartMs + 60'000 + 1'800'000);         // restarted
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "settings.json"));  // unchanged: not written

    // Having no limit is a choice of its own: it replaces the remembered 30 and is written as
    // null, so it counts as a change.
    ASSERT_TRUE(start_session(rig.app, std::nullopt));
    EXPECT_EQ(rig.settings().lastMinutes, std::nullopt);
    EXPECT_TRUE(settings_file_says_last_minutes(rig, "null"));
}

TEST(StartSession, RefreshesTheTrayAndTellsThePage) {
    EngineRig rig;
    auto started = start_session(rig.app, 30);
    ASSERT_TRUE(started);
    const auto events = rig.fakes.events->events_named("awake-state");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.rfind(R"({"active":true,"manual":true,"untilMs":)", 0), 0u);
    EXPECT_EQ(rig.fakes.tray->tooltip(), "Noctavo: awake \xC2\xB7 30:00 left");
    const auto icon = rig.fakes.tray->icon();
    // Passing both end iterators makes std::equal compare the lengths too, so an icon cut short
    // would not pass.
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), awake_icon_png().begin(), awake_icon_png().end()));
    EXPECT_EQ(rig.fakes.tray->menu().entries.size(), 8u);
    EXPECT_EQ(rig.fakes.tray->menu().entries[1].id, "extend:30");
}

TEST(StartSession, ABadDurationChangesNothing) {
    EngineRig rig;
    ::testing::internal::CaptureStderr();
    // One past the upper limit of 1440 minutes, which is 24 hours.
    auto refused = start_session(rig.app, 1441);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the caller's mistake, not the system's";
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "minutes must be between 1 and 1440");
    // The rig started with default settings, so equality with a fresh Settings shows that the
    // refused value was not remembered.
    EXPECT_EQ(rig.settings().lastMinutes, Settings{}.lastMinutes);
    EXPECT_EQ(rig.count("awake-state"), 0u);
    EXPECT_EQ(rig.fakes.tray->menu_sets(), 0);
}

TEST(StartSession, ARefusedRequestIsReturnedAndLeavesSettingsAlone) {
    EngineRig rig;
    rig.keep_awake->set_failure("system: refused");
    ::testing::internal::CaptureStderr();
    auto refused = start_session(rig.app, 45);
    // The tray and the command line drop the text: it must not go unseen.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Noctavo: could not keep this computer awake: system: refused\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "system: refused");
    EXPECT_FALSE(rig.settings().lastMinutes == 45u);
    EXPECT_FALSE(rig.snapshot().manual);
}

TEST(StartSession, AnUnwritableSettingsFileIsReportedAndTheSessionStays) {
    EngineRig rig;
    // The inner folder keeps the outer one from being empty, so a file can neither be opened at
    // this path nor be moved over it.
    std::filesystem::create_directories(rig.dir / "settings.json" / "blocker");  // a folder in the way
    ::testing::internal::CaptureStderr();
    auto started = start_session(rig.app, 20);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    EXPECT_EQ(err.rfind("Noctavo: could not save settings: ", 0), 0u) << err;
    // A failed save costs only the file: the new duration stays in memory and the session goes on.
    EXPECT_EQ(rig.settings().lastMinutes, 20u);
    EXPECT_TRUE(rig.snapshot().active);
}

// Tells whether the lock count gets to n within wait_ms. Tests that expect a lock use the long
// default and end early. Those that expect none pass 200, which they spend in full, since only
// elapsed time can show that nothing came.
bool locks_reach(const EngineRig& rig, int n, int wait_ms = 2000) {
    return rig.fakes.power->wait_for([](const fake::FakePowerActions& p) { return p.locks(); }, n,
                                     std::chrono::milliseconds(wait_ms));
}

TEST(StartSession, LocksOnlyWhenAManualStartMakesTheRequestNewlyHeld) {
    Settings settings;
    settings.lockScreen = true;
    EngineRig rig(settings);
    ASSERT_TRUE(start_session(rig.app, 30));
    EXPECT_TRUE(locks_reach(rig, 1));
    EXPECT_TRUE(rig.fakes.power->wait_for([](const fake::FakePowerActions& p) { return p.display_offs(); }, 1));
    ASSERT_TRUE(start_session(rig.app, 60));  // already held
    // The first start's lock still counts, so a second lock would show as 2.
    EXPECT_FALSE(locks_reach(rig, 2, 200));
}

TEST(StartSession, NoLockWhileARuleAlreadyHolds) {
    Settings settings = test::schedule_all_day();
    settings.lockScreen = true;
    EngineRig rig(settings);
    // The tick has to come before the manual start: it lets the schedule take the request, so
    // start_session finds it already held and has no reason to lock.
    engine_tick(rig.app);
    ASSERT_TRUE(rig.snapshot().active);
    ASSERT_TRUE(start_session(rig.app, 30));
    EXPECT_FALSE(locks_reach(rig, 1, 200));
}

TEST(StartSession, NoLockUnderABatteryBlockNorWhenItEnds) {
    Settings settings;
    settings.lockScreen = true;
    EngineRig rig(settings);
    rig.set_battery(10, true);
    engine_tick(rig.app);
    // At 10 percent on battery the start is accepted but the request is held back, so the session
    // exists without being active and the screen stays unlocked.
    ASSERT_TRUE(start_session(rig.app, 30));
    EXPECT_FALSE(rig.snapshot().active);
    rig.set_battery(10, false);  // charging: on mains
    rig.fakes.clock->advance(2000);
    // Here the request becomes held through the tick, not through a manual start, and so must not
    // lock the screen long after the user asked for the session.
    engine_tick(rig.app);
    EXPECT_TRUE(rig.snapshot().active);
    EXPECT_FALSE(locks_reach(rig, 1, 200));
}

TEST(ToggleSession, EndsARunningSessionEvenWhenPaused) {
    EngineRig rig;
    rig.set_battery(10, true);
    engine_tick(rig.app);
    ASSERT_TRUE(start_session(rig.app, 30));
    // The setup can emit events of its own, so the test compares with this count instead of a
    // fixed number.
    const auto before = rig.count("awake-state");
    // The battery block leaves this session manual but not active. Toggling has to go by manual:
    // going by active would start a session again instead of ending this one.
    toggle_session(rig.app);
    EXPECT_FALSE(rig.snapshot().manual);
    EXPECT_EQ(rig.count("awake-state"), before + 1);
    EXPECT_EQ(rig.fakes.tray->menu().entries[0].label, "Activate (30 min)");
}

TEST(ToggleSession, StartsAManualSessionWhileOnlyARuleHolds) {
    Settings settings = test::schedule_all_day();
    settings.lastMinutes = 30;
    EngineRig rig(settings);
    engine_tick(rig.app);
    ASSERT_TRUE(rig.snapshot().active);
    ASSERT_FALSE(rig.snapshot().manual);
    toggle_session(rig.app);
    const SessionSnapshot s = rig.snapshot();
    EXPECT_TRUE(s.manual);
    EXPECT_EQ(s.untilMs, kStartMs + 1'800'000);
    // The second toggle ends just the manual part. The schedule keeps the request, so active stays
    // true.
    toggle_session(rig.app);
    EXPECT_FALSE(rig.snapshot().manual);
    EXPECT_TRUE(rig.snapshot().active);  // the rule still holds
}

TEST(ToggleSession, WithoutLastMinutesStartsWithoutLimit) {
    EngineRig rig;
    toggle_session(rig.app);
    EXPECT_TRUE(rig.snapshot().manual);
    EXPECT_EQ(rig.snapshot().untilMs, std::nullopt);
    EXPECT_EQ(rig.keep_awake->in_force(), 1);
}

}  // namespace
}  // namespace noctavo
