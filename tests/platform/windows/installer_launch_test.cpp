// The update installer's hand-over: saved in a folder of its own in the temporary folder
// and started with its arguments, which reach it exactly as given.
#include "platform/windows/installer_launch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "handles/win32.h"
#include "windows_test_support.h"

namespace noctavo::platform {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, SplitsBackIntoTheSameWords) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"C:\\Program Files\\setup.exe", L"/P"},
        {L"a.exe", L"", L"two words", L"quote\"in", L"trailing\\", L"back\\\\slashes\\\"quote", L"tab\there"},
    };
    for (const auto& words : cases) {
        int count = 0;
        const UniqueLocalMemory<wchar_t*> split(CommandLineToArgvW(command_line(words).c_str(), &count));
        ASSERT_TRUE(split);
        ASSERT_EQ(static_cast<std::size_t>(count), words.size()) << command_line(words).size();
        for (int i = 0; i < count; ++i) EXPECT_EQ(std::wstring(split.get()[i]), words[static_cast<std::size_t>(i)]);
    }
}

TEST(InstallerDatabase, RecognisedByItsSignature) {
    EXPECT_TRUE(is_installer_database(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest", 12)));
    EXPECT_FALSE(is_installer_database("MZ\x90"));
    EXPECT_FALSE(is_installer_database(""));
}

TEST(InstallerLaunch, TheInstallerRunsFromAPrivateFolderWithItsArguments) {
    // A temporary folder of the test's own, in place of the user's.
    const fs::path temp = fs::temp_directory_path() / ("noctavo-launch-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(temp);
    wchar_t saved[MAX_PATH + 1];
    const DWORD saved_length = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    SetEnvironmentVariableW(L"TMP", temp.wstring().c_str());

    std::ifstream in(testing::suite_folder() / "test_installer.exe", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(bytes.starts_with("MZ"));
    const Status launched = make_installer_launcher()->launch(bytes, {"/P", "two words"});
    SetEnvironmentVariableW(L"TMP", saved_length > 0 ? saved : nullptr);
    ASSERT_TRUE(launched) << launched.error();

    const fs::path marker = temp / "MARKER";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::wstring text;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(marker, std::ios::binary);
        const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        text.assign(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / sizeof(wchar_t));
        if (text.ends_with(L"\n") && text.size() > 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(text, L"/P\ntwo words\n");
    // The installer sits alone in a new folder named for the update.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temp)) {
        if (entry.is_directory()) folders.push_back(entry.path());
    }
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0].filename().wstring().starts_with(L"noctavo-update-"));
    EXPECT_TRUE(fs::exists(folders[0] / "noctavo-setup.exe"));
    std::error_code ignored;
    fs::remove_all(temp, ignored);
}

TEST(InstallerLaunch, AnInstallerThatCannotStartLeavesNothing) {
    const fs::path temp = fs::temp_directory_path() / ("noctavo-nolaunch-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(temp);
    wchar_t saved[MAX_PATH + 1];
    const DWORD saved_length = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    SetEnvironmentVariableW(L"TMP", temp.wstring().c_str());
    // "MZ" and nothing more is no program the system can start.
    const Status launched = make_installer_launcher()->launch("MZ", {"/P"});
    SetEnvironmentVariableW(L"TMP", saved_length > 0 ? saved : nullptr);
    EXPECT_FALSE(launched);
    EXPECT_TRUE(fs::is_empty(temp));
    std::error_code ignored;
    fs::remove_all(temp, ignored);
}

}  // namespace
}  // namespace noctavo::platform
