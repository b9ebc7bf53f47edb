#include "platform/windows/power_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "core/app/lock_and_sleep.h"
#include "core/temp_folder.h"
#include "platform/fake/fake_desktop.h"
#include "windows_test_support.h"

namespace noctavo::platform {
namespace {

TEST(PowerActions, ExitCodesReadInDecimalOrWithBit31InHexadecimal) {
    struct Case {
        DWORD code;
        const char* text;
    };
    const Case cases[] = {
        {0, "exit code: 0"},
        {1, "exit code: 1"},
        {0x7FFFFFFF, "exit code: 2147483647"},
        {0x80000000, "exit code: 0x80000000"},
        {0xC0000005, "exit code: 0xc0000005"},
        {0xFFFFFFFF, "exit code: 0xffffffff"},
    };
    for (const Case& c : cases) EXPECT_EQ(exit_status_text(c.code), c.text) << c.code;
}

TEST(PowerActions, SleepUsesTheSystemFoldersRundll32) {
    const std::wstring path = system_rundll32_path();
    EXPECT_TRUE(path.ends_with(L"\\rundll32.exe"));
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The fake rundll32.exe records its arguments and exits with the code it is told.
class SleepCommand : public ::testing::Test {
protected:
    void SetUp() override { SetEnvironmentVariableW(L"NOCTAVO_FAKE_RUNDLL32_LOG", log_.wstring().c_str()); }
    void TearDown() override {
        SetEnvironmentVariableW(L"NOCTAVO_FAKE_RUNDLL32_LOG", nullptr);
        SetEnvironmentVariableW(L"NOCTAVO_FAKE_RUNDLL32_EXIT", nullptr);
    }
    static void exit_with(const wchar_t* code) { SetEnvironmentVariableW(L"NOCTAVO_FAKE_RUNDLL32_EXIT", code); }

    testing::TempFolder folder_;
    std::filesystem::path log_ = folder_ / "arguments.txt";
    std::shared_ptr<PowerActions> actions_ =
        make_windows_power_actions((testing::suite_folder() / "fake-system" / "rundll32.exe").wstring());
};

TEST_F(SleepCommand, RunsWithTheSuspendArgumentsAndSucceedsOnExitCodeZero) {
    exit_with(L"0");
    const Status slept = actions_->sleep_computer();
    EXPECT_TRUE(slept) << slept.error();
    EXPECT_EQ(testing::read_text(log_), "powrprof.dll,SetSuspendState 0,1,0");
}

TEST_F(SleepCommand, AnotherExitCodeIsTheFailureText) {
    exit_with(L"1");
    Status slept = actions_->sleep_computer();
    ASSERT_FALSE(slept);
    EXPECT_EQ(slept.error(), "rundll32.exe exited with exit code: 1");
    exit_with(L"0xC0000005");
    slept = actions_->sleep_computer();
    ASSERT_FALSE(slept);
    EXPECT_EQ(slept.error(), "rundll32.exe exited with exit code: 0xc0000005");
}

TEST_F(SleepCommand, TheFailureReachesThePageAsTheNoticeText) {
    exit_with(L"1");
    fake::FakeDesktop fakes;
    fakes.language->set("en-US");
    Desktop desktop = fakes.desktop();
    desktop.power = actions_;
    const AppHandle app(desktop);
    ::testing::internal::CaptureStderr();
    sleep_action(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Noctavo: Could not put the computer to sleep: rundll32.exe exited with exit code: 1\n");
    EXPECT_EQ(fakes.events->events(),
              (std::vector<fake::Event>{
                  {"notice", "\"Could not put the computer to sleep: rundll32.exe exited with exit code: 1\""}}));
}

TEST(PowerActions, AProgramThatCannotStartNamesRundll32AndTheSystemsReason) {
    testing::TempFolder folder;
    const auto actions = make_windows_power_actions((folder / "missing" / "rundll32.exe").wstring());
    const Status slept = actions->sleep_computer();
    ASSERT_FALSE(slept);
    EXPECT_TRUE(slept.error().starts_with("rundll32.exe: ")) << slept.error();
    EXPECT_NE(slept.error().find(" (os error "), std::string::npos) << slept.error();
}

TEST(PowerActions, TheDisplayOffBroadcastReachesTopLevelWindows) {
    std::atomic<int> monitor_off{0};
    testing::WindowThread windows([&](HWND, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_SYSCOMMAND && (w & 0xFFF0) == SC_MONITORPOWER && l == 2) ++monitor_off;
    });
    windows.create({L"Broadcast listener"});
    // The broadcast is sent, not posted: it returns once the windows had it (or timed out).
    make_windows_power_actions()->display_off();
    EXPECT_EQ(monitor_off.load(), 1);
}

// Wine has no workstation lock: LockWorkStation fails there, so what shows is the
// failure's text. A real lock is not shown here (and this suite is not for a real
// desktop, which it would lock).
TEST(PowerActions, AFailedLockIsReportedWithTheCallsName) {
    const Status locked = make_windows_power_actions()->lock_workstation();
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), "LockWorkStation failed");
}

}  // namespace
}  // namespace noctavo::platform
