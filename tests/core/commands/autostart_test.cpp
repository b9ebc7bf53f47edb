#include "core/commands/autostart.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_autostart.h"

namespace noctavo {
namespace {

TEST(Autostart, TheLogonEntryIsSwitchedAndReported) {
    fake::FakeAutostart platform;
    EXPECT_EQ(autostart_enabled(platform).value(), false);
    EXPECT_EQ(apply_autostart(platform, true).value(), true);
    EXPECT_TRUE(platform.entry);
    EXPECT_EQ(autostart_enabled(platform).value(), true);
    EXPECT_EQ(apply_autostart(platform, false).value(), false);
    EXPECT_EQ(autostart_enabled(platform).value(), false);
    EXPECT_EQ(platform.task_requests, 0);
}

TEST(Autostart, TheLogonEntryResultIsNotReadBack) {
    fake::FakeAutostart platform;
    apply_autostart(platform, true).value();
    // Whatever the entry says afterwards, the answer is what was asked for.
    platform.entry = false;
    EXPECT_EQ(apply_autostart(platform, true).value(), true);
    EXPECT_EQ(platform.entry_writes, 2);
}

TEST(Autostart, TaskStatesCountAsOnOnlyWhenEnabled) {
    fake::FakeAutostart platform;
    platform.is_packaged = true;
    platform.entry = true;  // an ordinary entry is not what a packaged install looks at
    const std::pair<StartupTaskState, bool> cases[] = {
        {StartupTaskState::disabled, false},         {StartupTaskState::disabled_by_user, false},
        {StartupTaskState::enabled, true},           {StartupTaskState::disabled_by_policy, false},
        {StartupTaskState::enabled_by_policy, true},
    };
    for (auto [state, on] : cases) {
        platform.state = state;
        EXPECT_EQ(autostart_enabled(platform).value(), on) << static_cast<int>(state);
        platform.state_after_request = state;
        EXPECT_EQ(apply_autostart(platform, true).value(), on) << static_cast<int>(state);
    }
}

TEST(Autostart, DisablingTheTaskAnswersFalse) {
    fake::FakeAutostart platform;
    platform.is_packaged = true;
    platform.state = StartupTaskState::enabled;
    EXPECT_EQ(apply_autostart(platform, false).value(), false);
    EXPECT_EQ(platform.state, StartupTaskState::disabled);
    EXPECT_EQ(platform.entry_writes, 0);
}

TEST(Autostart, PlatformErrorsArePassedOnUnchanged) {
    for (bool packaged : {false, true}) {
        fake::FakeAutostart platform;
        platform.is_packaged = packaged;
        platform.error = "the task NoctavoStartup is not declared";
        for (const auto& result :
             {autostart_enabled(platform), apply_autostart(platform, true), apply_autostart(platform, false)}) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "the task NoctavoStartup is not declared");
        }
        EXPECT_FALSE(platform.entry);
        EXPECT_EQ(platform.state, StartupTaskState::disabled);
    }
}

TEST(Autostart, OnlyAPackagedLaunchByTheTaskCounts) {
    fake::FakeAutostart platform;
    platform.kind = kStartupTaskActivationKind;
    EXPECT_FALSE(launched_by_startup_task(platform));  // not packaged
    platform.is_packaged = true;
    EXPECT_TRUE(launched_by_startup_task(platform));
    platform.kind = 0;  // launched from the menu
    EXPECT_FALSE(launched_by_startup_task(platform));
    platform.kind.reset();  // the query failed
    EXPECT_FALSE(launched_by_startup_task(platform));
}

}  // namespace
}  // namespace noctavo
