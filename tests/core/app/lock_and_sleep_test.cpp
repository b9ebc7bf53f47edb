/*
 * Runs the lock and sleep actions against fake power actions, switching failures on and off
 * between calls, and checks the counts of attempts and the notices that result.
 */
#include "core/app/lock_and_sleep.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"

namespace noctavo {
namespace {

TEST(LockAction, TurnsTheDisplayOffOnlyAfterASuccessfulLock) {
    fake::FakeDesktop fakes;
    const AppHandle app(fakes.desktop());
    lock_screen_action(app);
    EXPECT_EQ(fakes.power->locks(), 1);
    EXPECT_EQ(fakes.power->display_offs(), 1);
    EXPECT_TRUE(fakes.events->events().empty());

    fakes.power->fail_lock("LockWorkStation failed");
    ::testing::internal::CaptureStderr();
    lock_screen_action(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Noctavo: Could not lock the screen: LockWorkStation failed\n");
    // Still the 1 from the first call: a refused lock must not switch the display off.
    EXPECT_EQ(fakes.power->display_offs(), 1);
    EXPECT_EQ(fakes.events->events(),
              (std::vector<fake::Event>{{"notice", "\"Could not lock the screen: LockWorkStation failed\""}}));
}

TEST(SleepAction, AFailureBecomesANoticeInTheCurrentLanguage) {
    fake::FakeDesktop fakes;
    fakes.language->set("de-DE");
    fakes.power->fail_sleep("org.freedesktop.login1.Suspend: denied");
    const AppHandle app(fakes.desktop());
    ::testing::internal::CaptureStderr();
    sleep_action(app);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fakes.events->events(),
              (std::vector<fake::Event>{{"notice",
                                         "\"Computer konnte nicht in den Ruhezustand versetzt werden: "
                                         "org.freedesktop.login1.Suspend: denied\""}}));
    // With the failure cleared the second call succeeds and adds no notice. The count of 2
    // includes the refused attempt, so it counts calls rather than successes.
    fakes.power->fail_sleep(std::nullopt);
    sleep_action(app);
    EXPECT_EQ(fakes.power->sleeps(), 2);
    EXPECT_EQ(fakes.events->events().size(), 1u);
}

TEST(SpawnDetached, RunsTheBodyApart) {
    fake::FakeDesktop fakes;
    const AppHandle app(fakes.desktop());
    spawn_detached([app] { sleep_action(app); });
    // The body may run after spawn_detached has returned, so the test waits for the count to reach
    // 1 instead of reading it at once. The lambda holds its own copy of app.
    EXPECT_TRUE(fakes.power->wait_for([](const fake::FakePowerActions& p) { return p.sleeps(); }, 1));
}

}  // namespace
}  // namespace noctavo
