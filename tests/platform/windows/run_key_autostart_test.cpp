// The autostart entry in the registry of the test's wine prefix: switching on writes the
// Run value with the quoted executable and "--hidden" and the start-up approval, switching
// off removes the Run value, and both values are read to report the state.
#include "platform/windows/run_key_autostart.h"

#include <gtest/gtest.h>

#include "core/commands/autostart.h"
#include "handles/win32_registry.h"

namespace noctavo::platform {
namespace {

// "on", "off" or the error text, so that failures show what came back.
std::string said(const Result<bool>& result) { return result ? (*result ? "on" : "off") : result.error(); }

std::optional<std::wstring> run_value() {
    wchar_t buffer[1024];
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kAutostartValueName, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

std::optional<std::string> approval_value() {
    char buffer[64];
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, kStartupApprovedKey, kAutostartValueName, RRF_RT_REG_BINARY, nullptr, buffer,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::string(buffer, size);
}

void set_approval(const std::string& bytes) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKey, kAutostartValueName, REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}

class RunKey : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kAutostartValueName);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKey, kAutostartValueName);
    }
    void TearDown() override { SetUp(); }
    const std::wstring executable = L"C:\\Program Files\\Noctavo\\noctavo.exe";
    std::shared_ptr<AutostartPlatform> autostart = make_run_key_autostart(executable);
};

TEST_F(RunKey, OnWritesBothValuesOffRemovesTheRunEntry) {
    EXPECT_FALSE(autostart->packaged()) << "wine runs no packaged process";
    ASSERT_EQ(said(autostart->entry_enabled()), "off");

    ASSERT_TRUE(autostart->enable_entry());
    EXPECT_EQ(run_value(), L"\"C:\\Program Files\\Noctavo\\noctavo.exe\" --hidden");
    EXPECT_EQ(approval_value(), std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(said(autostart->entry_enabled()), "on");

    ASSERT_TRUE(autostart->disable_entry());
    EXPECT_EQ(run_value(), std::nullopt);
    EXPECT_EQ(said(autostart->entry_enabled()), "off");
    // Switching off twice is no error.
    EXPECT_TRUE(autostart->disable_entry());
}

TEST_F(RunKey, AnEntryTaskManagerSwitchedOffIsOff) {
    ASSERT_TRUE(autostart->enable_entry());
    set_approval(std::string("\x03\0\0\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(said(autostart->entry_enabled()), "off");
    // Switching on again approves it again.
    ASSERT_TRUE(autostart->enable_entry());
    EXPECT_EQ(said(autostart->entry_enabled()), "on");
}

TEST_F(RunKey, TheCommandsBodiesOverTheRunKey) {
    EXPECT_EQ(said(noctavo::apply_autostart(*autostart, true)), "on");
    EXPECT_TRUE(run_value().has_value());
    EXPECT_EQ(said(noctavo::autostart_enabled(*autostart)), "on");
    EXPECT_EQ(said(noctavo::apply_autostart(*autostart, false)), "off");
    EXPECT_FALSE(run_value().has_value());
    EXPECT_EQ(said(noctavo::autostart_enabled(*autostart)), "off");
}

TEST(RunKeyPieces, ApprovalBytesAndTheCommand) {
    EXPECT_TRUE(approval_allows_start(std::nullopt));
    EXPECT_TRUE(approval_allows_start(enabled_approval_value()));
    EXPECT_TRUE(approval_allows_start(std::string("\x06\0", 2)));
    EXPECT_FALSE(approval_allows_start(std::string("\x03\0", 2)));
    EXPECT_FALSE(approval_allows_start(std::string("\x01", 1)));
    EXPECT_EQ(run_entry_command(L"C:\\a b\\n.exe"), L"\"C:\\a b\\n.exe\" --hidden");
}

TEST(RunKeyPieces, ThePackagedStartUpTaskIsNotInThisBuild) {
    auto autostart = make_run_key_autostart();
    EXPECT_FALSE(autostart->task_state());
    EXPECT_FALSE(autostart->request_task_enable());
    EXPECT_FALSE(autostart->disable_task());
    EXPECT_EQ(autostart->activation_kind(), std::nullopt);
}

}  // namespace
}  // namespace noctavo::platform
