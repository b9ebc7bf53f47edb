#include "platform/windows/top_level_windows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "windows_test_support.h"

namespace noctavo::platform {
namespace {

// How many of the listed windows are this process's.
long ours(TopLevelWindows& source) {
    const auto windows = source.windowed_processes();
    return std::count_if(windows.begin(), windows.end(),
                         [](const WindowedProcess& w) { return w.pid == GetCurrentProcessId(); });
}

TEST(TopLevelWindows, OnlyShownUnownedTitledWindowsCount) {
    testing::WindowThread thread;
    TopLevelWindows source;
    const long baseline = ours(source);
    const HWND owner = thread.create({L"Owner"});
    ASSERT_EQ(ours(source), baseline + 1);

    struct Case {
        const char* what;
        testing::WindowThread::Spec spec;
        long counted;
    };
    const Case cases[] = {
        {"shown and titled", {L"Editor", true, false, nullptr}, 1},
        {"minimised", {L"Minimised", true, true, nullptr}, 1},
        {"hidden", {L"Hidden", false, false, nullptr}, 0},
        {"owned", {L"Dialog", true, false, owner}, 0},
        {"untitled", {L"", true, false, nullptr}, 0},
    };
    for (const Case& c : cases) {
        const HWND window = thread.create(c.spec);
        EXPECT_EQ(ours(source), baseline + 1 + c.counted) << c.what;
        thread.destroy(window);
    }
    thread.destroy(owner);
    EXPECT_EQ(ours(source), baseline);
}

TEST(TopLevelWindows, TheRulesForAWindow) {
    EXPECT_TRUE(counts_as_open_program(false, true, 5));
    EXPECT_FALSE(counts_as_open_program(true, true, 5));
    EXPECT_FALSE(counts_as_open_program(false, false, 5));
    EXPECT_FALSE(counts_as_open_program(false, true, 0));
}

TEST(FullScreenState, BusyDirect3dAndPresentationCountOnlyOnSuccess) {
    for (int state = 0; state <= 8; ++state) {
        const bool expected = state == 2 || state == 3 || state == 4;
        EXPECT_EQ(notification_state_is_fullscreen(S_OK, state), expected) << state;
        EXPECT_FALSE(notification_state_is_fullscreen(E_FAIL, state)) << state;
        EXPECT_FALSE(notification_state_is_fullscreen(S_FALSE, state)) << state;
    }
}

// Wine's shell always reports that notifications are accepted: nothing is ever full
// screen there, which is what the query gives. A real full-screen program is not shown.
TEST(FullScreenState, WinesAnswerIsNotFullScreen) {
    TopLevelWindows source;
    EXPECT_TRUE(source.fullscreen_supported());
    EXPECT_FALSE(source.fullscreen_active());
}

}  // namespace
}  // namespace noctavo::platform
