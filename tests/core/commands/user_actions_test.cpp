// Tray picks and clicks, command-line verbs and second launches, and the shortcut, on
// the fake engine: which gesture does what, and what a malformed menu id does (nothing).
#include "core/commands/user_actions.h"

#include <gtest/gtest.h>

#include "core/engine_rig.h"
#include "platform/fake/fake_shell.h"

namespace noctavo {
namespace {

using test::EngineRig;

class UserActions : public ::testing::Test {
protected:
    UserActions() : context(fake::fake_commands(rig.app, shell, autostart)) {}
    EngineRig rig;
    fake::FakeShell shell;
    fake::FakeAutostart autostart;
    CommandContext context;
};

TEST(ParseMenuMinutes, DigitsWithAnOptionalPlus) {
    EXPECT_EQ(parse_menu_minutes("45"), 45u);
    EXPECT_EQ(parse_menu_minutes("+45"), 45u);
    EXPECT_EQ(parse_menu_minutes("0"), 0u);
    EXPECT_EQ(parse_menu_minutes("4294967295"), 4294967295u);
    for (const char* bad : {"", "+", "-5", "4294967296", "99999999999999999999", "4 5", "45m", "++4", " 4"}) {
        EXPECT_EQ(parse_menu_minutes(bad), std::nullopt) << bad;
    }
}

TEST_F(UserActions, TimerItemsStartASessionOfTheirLength) {
    on_menu_event(context, "timer:+45");
    EXPECT_EQ(rig.snapshot().durationMs, 45u * 60'000);
    on_menu_event(context, "timer:60");
    EXPECT_EQ(rig.snapshot().durationMs, 60u * 60'000);
}

TEST_F(UserActions, MalformedOrRefusedTimerItemsChangeNothing) {
    for (const char* id : {"timer:", "timer:+", "timer:-5", "timer:4294967296", "timer:0", "timer:2000", "Timer:30",
                           "timer 30", "bogus"}) {
        on_menu_event(context, id);
        EXPECT_FALSE(rig.snapshot().manual) << id;
    }
    EXPECT_EQ(rig.keep_awake->takes(), 0);
}

TEST_F(UserActions, ExtendGrowsATimedSession) {
    on_menu_event(context, "timer:30");
    on_menu_event(context, "extend:30");
    EXPECT_EQ(rig.snapshot().durationMs, 60u * 60'000);
    on_menu_event(context, "extend:x");
    EXPECT_EQ(rig.snapshot().durationMs, 60u * 60'000);
}

TEST_F(UserActions, ToggleOpenDonateQuit) {
    on_menu_event(context, "toggle");
    EXPECT_TRUE(rig.snapshot().manual);
    on_menu_event(context, "toggle");
    EXPECT_FALSE(rig.snapshot().manual);
    on_menu_event(context, "open");
    EXPECT_EQ(shell.shown, 1);
    shell.open_failure = "no browser";
    on_menu_event(context, "donate");  // the failure is dropped
    on_menu_event(context, "quit");
    EXPECT_EQ(shell.quit_code, 0);
}

TEST_F(UserActions, LeftReleaseTogglesDoubleClickOpensRightDoesNothing) {
    using Kind = TrayIconEvent::Kind;
    on_tray_icon_event(context, {Kind::click, MouseButton::left, ButtonState::pressed});
    EXPECT_FALSE(rig.snapshot().manual);
    on_tray_icon_event(context, {Kind::click, MouseButton::left, ButtonState::released});
    EXPECT_TRUE(rig.snapshot().manual);
    on_tray_icon_event(context, {Kind::click, MouseButton::right, ButtonState::released});
    on_tray_icon_event(context, {Kind::double_click, MouseButton::right, ButtonState::released});
    on_tray_icon_event(context, {Kind::enter, MouseButton::left, ButtonState::released});
    EXPECT_TRUE(rig.snapshot().manual);
    EXPECT_EQ(shell.shown, 0);
    on_tray_icon_event(context, {Kind::double_click, MouseButton::left, ButtonState::released});
    EXPECT_EQ(shell.shown, 1);
}

TEST_F(UserActions, SecondLaunchWithoutAVerbShowsTheWindow) {
    on_second_instance(context, {"noctavo"}, "/tmp");
    on_second_instance(context, {"noctavo", "--hidden"}, "/tmp");
    EXPECT_EQ(shell.shown, 2);
    on_second_instance(context, {"noctavo", "ON", "45"}, "/");
    EXPECT_EQ(rig.snapshot().durationMs, 45u * 60'000);
    on_second_instance(context, {"noctavo", "off"}, "/");
    EXPECT_FALSE(rig.snapshot().manual);
    EXPECT_EQ(shell.shown, 2) << "a verb leaves the window as it is";
}

TEST_F(UserActions, CliActivateErrorsAreDropped) {
    run_cli_action(context, CliAction{CliAction::Kind::activate, 5000u});
    EXPECT_FALSE(rig.snapshot().manual);
    run_cli_action(context, CliAction{CliAction::Kind::toggle, {}});
    EXPECT_TRUE(rig.snapshot().manual);
}

TEST_F(UserActions, TheShortcutTogglesOnPressOnly) {
    on_hotkey(rig.app, HotkeyState::pressed);
    EXPECT_TRUE(rig.snapshot().manual);
    on_hotkey(rig.app, HotkeyState::released);
    EXPECT_TRUE(rig.snapshot().manual);
    on_hotkey(rig.app, HotkeyState::pressed);
    EXPECT_FALSE(rig.snapshot().manual);
}

}  // namespace
}  // namespace noctavo
