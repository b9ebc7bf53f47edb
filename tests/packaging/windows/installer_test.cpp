// The installer under wine, as a user and the update facility use it: a silent install
// puts the program, its Start Menu shortcut and its entry in the list of installed
// programs in place, the program's own catalogue finds it, the installed program runs and
// takes verbs; a silent uninstall takes all of that away, with the autostart entry the
// program made, and leaves the user's settings and statistics. Then the update end to end:
// the installed program's install_update, asked for by its page (the stand-in runtime
// plays it), fetches a later release's installer from the local HTTPS server, checks its
// signature, starts it in passive mode and ends; the installer replaces the program and
// starts the new one. A package signed with another key installs nothing.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/rules/catalogues.h"
#include "core/rules/monitor_state.h"
#include "handles/win32.h"
#include "handles/win32_text.h"
#include "minisign_writer.h"
#include "platform/fake/fake_desktop.h"
#include "platform/windows/run_key_autostart.h"
#include "platform/windows/start_menu_folders.h"
#include "standin_notification_area.h"
#include "standin_runtime.h"
#include "windows_test_support.h"

namespace noctavo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const wchar_t* kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.quoxalabs.noctavo";

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

fs::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    SHGetKnownFolderPath(id, 0, nullptr, &raw);
    const UniqueCoTaskMemory<wchar_t> path(raw);
    return fs::path(path.get());
}

fs::path install_folder() { return known_folder(FOLDERID_LocalAppData) / "Programs" / "Noctavo"; }
fs::path installed_program() { return install_folder() / "noctavo.exe"; }
fs::path shortcut() { return known_folder(FOLDERID_Programs) / "Noctavo.lnk"; }
fs::path data_folder() { return known_folder(FOLDERID_RoamingAppData) / "com.quoxalabs.noctavo"; }
fs::path built_installer() {
    return suite_folder() / ".." / ".." / ".." / "packaging" / "windows" / "noctavo-1.6.0-installer.exe";
}
fs::path next_release_installer() { return suite_folder() / "noctavo-1.7.0-installer.exe"; }
fs::path standin_dll() { return suite_folder() / ".." / ".." / "shell" / "win32" / kStandinDllName; }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::optional<std::wstring> registry_text(const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[2048];
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

bool registry_value_exists(const wchar_t* key, const wchar_t* name) {
    return RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool uninstall_entry_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The file version of an executable's version resource, "major.minor.patch".
std::string file_version(const fs::path& program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return {};
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(program.c_str(), 0, size, block.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr) return {};
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS));
}

std::vector<std::string> installed_apps() {
    SensorSet sensors;
    sensors.app_folders = std::make_unique<platform::StartMenuFolders>();
    fake::FakeClock clock;
    MonitorState monitor = monitor_state_new(std::move(sensors), clock);
    return list_installed_apps(monitor);
}

// The running program's process, found by its window that hears of the session's end.
DWORD running_program_pid() {
    const HWND window = FindWindowW(L"NoctavoSessionEnd", nullptr);
    DWORD pid = 0;
    if (window != nullptr) GetWindowThreadProcessId(window, &pid);
    return pid;
}

HWND main_window() { return FindWindowW(L"NoctavoMainWindow", nullptr); }

bool process_ended(DWORD pid) {
    const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

// A program started as a user would start it, with none of our handles: what it starts
// in turn (an installer, the program the installer starts) holds none of our pipes.
class Started {
public:
    Started(const fs::path& program, const std::wstring& arguments) {
        std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &started)) {
            return;
        }
        process_.reset(started.hProcess);
        CloseHandle(started.hThread);
        pid_ = started.dwProcessId;
    }
    ~Started() {
        if (process_ && !wait(0ms)) TerminateProcess(process_.get(), 1);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool ok() const { return static_cast<bool>(process_); }
    DWORD pid() const { return pid_; }
    // The exit code once it ended, nullopt when it did not end in time.
    std::optional<DWORD> wait(std::chrono::milliseconds timeout) {
        if (!process_ || WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return code;
    }

private:
    UniqueHandle process_;
    DWORD pid_ = 0;
};

std::optional<DWORD> run_installer(const fs::path& program, const std::wstring& arguments) {
    Started installer(program, arguments);
    return installer.wait(60s);
}

void install_silently(const fs::path& installer) {
    ASSERT_EQ(run_installer(installer, L"/S"), std::optional<DWORD>(0)) << installer;
}

// The uninstaller copies itself away and returns at once; the copy does the work.
void uninstall_silently() {
    ASSERT_EQ(run_installer(install_folder() / "uninstall.exe", L"/S"), std::optional<DWORD>(0));
    ASSERT_TRUE(wait_until([] { return !fs::exists(install_folder()) && !uninstall_entry_exists(); }))
        << "the uninstaller left the program or its entry";
}

TEST(Installer, ItIsBuiltForThisVersion) {
    ASSERT_TRUE(fs::exists(built_installer())) << built_installer();
    EXPECT_EQ(file_version(built_installer()), "1.6.0");
    EXPECT_EQ(file_version(next_release_installer()), "1.7.0");
}

TEST(Installer, SilentInstallRunAndUninstall) {
    std::error_code ignored;
    fs::remove_all(data_folder(), ignored);
    ASSERT_FALSE(fs::exists(install_folder())) << "the prefix is not fresh";

    install_silently(built_installer());

    // The program and its uninstaller, nothing else.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(install_folder())) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"noctavo.exe", "uninstall.exe"}));
    EXPECT_EQ(file_version(installed_program()), "1.6.0");
    EXPECT_TRUE(fs::exists(shortcut())) << shortcut();

    // The entry in the list of installed programs.
    const std::wstring folder = install_folder().wstring();
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayName"), L"Noctavo");
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayVersion"), L"1.6.0");
    EXPECT_EQ(registry_text(kUninstallKey, L"Publisher"), L"Quoxa Labs");
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayIcon"), folder + L"\\noctavo.exe,0");
    EXPECT_EQ(registry_text(kUninstallKey, L"UninstallString"), L"\"" + folder + L"\\uninstall.exe\"");
    EXPECT_EQ(registry_text(kUninstallKey, L"QuietUninstallString"), L"\"" + folder + L"\\uninstall.exe\" /S");

    // The program's own catalogue of installed applications finds the shortcut.
    const auto apps = installed_apps();
    EXPECT_NE(std::find(apps.begin(), apps.end(), "Noctavo"), apps.end()) << "the Start Menu scan misses Noctavo";

    // The installed program starts hidden in the tray and takes a verb from a second launch.
    Started program(installed_program(), L"--hidden");
    ASSERT_TRUE(program.ok());
    ASSERT_TRUE(wait_until([] { return running_program_pid() != 0; })) << "the installed program did not start";
    EXPECT_TRUE(wait_until([] { return main_window() != nullptr && !IsWindowVisible(main_window()); }))
        << "--hidden starts in the tray";
    const auto verb = run_program(installed_program(), {L"on", L"30"});
    EXPECT_EQ(verb.exit_code, std::optional<DWORD>(0)) << verb.output;
    EXPECT_TRUE(wait_until([] {
        return read_file(data_folder() / "settings.json").find("\"lastMinutes\": 30") != std::string::npos;
    })) << "the verb did not act";
    EXPECT_TRUE(wait_until([] { return fs::exists(data_folder() / "stats.json"); })) << "no statistics saved";

    // Autostart switched on, as the program does it for itself.
    auto autostart = platform::make_run_key_autostart(installed_program().wstring());
    ASSERT_TRUE(autostart->enable_entry());
    ASSERT_TRUE(registry_value_exists(platform::kRunKey, platform::kAutostartValueName));
    ASSERT_TRUE(registry_value_exists(platform::kStartupApprovedKey, platform::kAutostartValueName));
    const std::string settings = read_file(data_folder() / "settings.json");

    // The uninstaller ends the running program (which saves its statistics as it quits)
    // and takes everything away but the user's files.
    uninstall_silently();
    EXPECT_EQ(program.wait(20s), std::optional<DWORD>(0)) << "the running program was not ended cleanly";
    EXPECT_FALSE(fs::exists(installed_program()));
    EXPECT_FALSE(fs::exists(shortcut()));
    EXPECT_FALSE(registry_value_exists(platform::kRunKey, platform::kAutostartValueName));
    EXPECT_FALSE(registry_value_exists(platform::kStartupApprovedKey, platform::kAutostartValueName));
    EXPECT_EQ(read_file(data_folder() / "settings.json"), settings);
    EXPECT_TRUE(read_file(data_folder() / "stats.json").starts_with("[")) << "the statistics are gone";
    const auto after = installed_apps();
    EXPECT_EQ(std::find(after.begin(), after.end(), "Noctavo"), after.end());
}

// The update server of with_https_server, a release on it, and the installed program with
// a page that asks for install_update as soon as it loads.
class Update : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = environment("NOCTAVO_TEST_HTTPS_PORT");
        if (port_.empty()) GTEST_SKIP() << "runs only under with_https_server";
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = fs::path(environment("NOCTAVO_TEST_HTTPS_ROOT")) / name_;
        posted_ = fs::temp_directory_path() / ("noctavo-posted-" + name_ + ".txt");
        std::error_code ignored;
        fs::remove(posted_, ignored);
        fs::remove_all(data_folder(), ignored);
        register_standin(standin_dll(), fs::temp_directory_path() / "noctavo-installer-standin");
        install_silently(built_installer());
    }
    void TearDown() override {
        if (port_.empty()) return;
        if (fs::exists(install_folder() / "uninstall.exe")) uninstall_silently();
        remove_standin_registration();
    }
    std::string url(const std::string& file) const { return "https://localhost:" + port_ + "/" + name_ + "/" + file; }

    // A release of 1.7.0 whose package is the next release's installer, signed by `signer`.
    void publish(const test::MinisignWriter& signer) const {
        const std::string package = read_file(next_release_installer());
        ASSERT_FALSE(package.empty());
        write_file(root_ / "noctavo" / "setup.exe", package);
        const nlohmann::json release = {
            {"version", "1.7.0"},
            {"notes", "test"},
            {"pub_date", "2026-01-01T00:00:00Z"},
            {"platforms",
             {{"windows-x86_64", {{"url", url("noctavo/setup.exe")}, {"signature", signer.sign(package)}}}}}};
        write_file(root_ / "noctavo" / "latest.json", release.dump());
    }

    // The installed program, started hidden, pointed at this server and key, whose page
    // asks for install_update when the window is first shown.
    // (The variables are set on this process, whose environment the program inherits.)
    std::unique_ptr<Started> start_installed() const {
        const std::pair<const wchar_t*, std::wstring> variables[] = {
            {L"NOCTAVO_TEST_UPDATE_ENDPOINT", win32::widen(url("noctavo/latest.json"))},
            {L"NOCTAVO_TEST_UPDATE_PUBKEY", win32::widen(keys_.public_base64())},
            {L"NOCTAVO_TEST_UPDATE_CA", win32::widen(environment("NOCTAVO_TEST_HTTPS_CA"))},
            {L"NOCTAVO_STANDIN_PAGE_MESSAGE", LR"({"id":1,"cmd":"install_update","args":{}})"},
            {L"NOCTAVO_STANDIN_POSTED_FILE", posted_.wstring()}};
        for (const auto& [name, value] : variables) SetEnvironmentVariableW(name, value.c_str());
        auto program = std::make_unique<Started>(installed_program(), L"--hidden");
        for (const auto& [name, value] : variables) SetEnvironmentVariableW(name, nullptr);
        return program;
    }

    // A launch without a verb shows the window, whose page is then created.
    static void open_window() {
        const auto second = run_program(installed_program(), {});
        EXPECT_EQ(second.exit_code, std::optional<DWORD>(0)) << second.output;
    }

    std::string port_;
    std::string name_;
    fs::path root_;
    fs::path posted_;
    test::MinisignWriter keys_;
};

TEST_F(Update, APassiveUpdateReplacesTheRunningProgram) {
    publish(keys_);
    // A notification area that keeps an icon until its program deletes it, as Windows does.
    StandinNotificationArea area;
    ASSERT_TRUE(area.in_front());
    auto old_program = start_installed();
    ASSERT_TRUE(wait_until([] { return running_program_pid() != 0; })) << "the installed program did not start";
    const DWORD old_pid = old_program->pid();
    ASSERT_TRUE(area.wait_for([&] { return !area.icons_of(old_pid).empty(); }, 30s)) << "no tray icon";
    open_window();

    // The old program hands over to the installer, takes its tray icon away and ends with
    // 0, without a reply.
    EXPECT_EQ(old_program->wait(60s), std::optional<DWORD>(0)) << "the program did not end for the installer";
    EXPECT_TRUE(area.icons_of(old_pid).empty()) << "the old program's tray icon stays behind";
    // It wrote its statistics before it ended, as every way out does. (It counted nothing,
    // and the new version, which has nothing to count either, writes none until it quits.)
    EXPECT_EQ(read_file(data_folder() / "stats.json"), "[]") << "no statistics saved at the hand-over";
    // The passive installer puts the new version in place, then starts it. (The version
    // resource is read once it is there: reading it maps the file, which the installer
    // must be able to replace meanwhile.)
    EXPECT_TRUE(wait_until([] { return registry_text(kUninstallKey, L"DisplayVersion") == L"1.7.0"; }, 60s))
        << "the list entry is still " << win32::narrow(registry_text(kUninstallKey, L"DisplayVersion").value_or(L""));
    DWORD new_pid = 0;
    EXPECT_TRUE(wait_until([&] {
        new_pid = running_program_pid();
        return new_pid != 0 && new_pid != old_pid;
    })) << "the new version was not started";
    EXPECT_EQ(file_version(installed_program()), "1.7.0");
    EXPECT_TRUE(process_ended(old_pid));
    EXPECT_EQ(read_file(posted_).find("\"id\":1"), std::string::npos)
        << "install_update replied: " << read_file(posted_);
}

TEST_F(Update, APackageSignedWithAnotherKeyInstallsNothing) {
    const test::MinisignWriter stranger;
    publish(stranger);
    auto program = start_installed();
    ASSERT_TRUE(wait_until([] { return running_program_pid() != 0; })) << "the installed program did not start";
    const DWORD pid = program->pid();
    open_window();

    // The command fails with the facility's signature text, and the program goes on.
    std::string reply;
    ASSERT_TRUE(wait_until([&] {
        reply = read_file(posted_);
        return reply.find("\"id\":1") != std::string::npos;
    })) << "install_update did not reply";
    EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
    EXPECT_NE(reply.find("signed with a key other than"), std::string::npos) << reply;
    EXPECT_FALSE(process_ended(pid));
    EXPECT_EQ(running_program_pid(), pid);
    EXPECT_EQ(file_version(installed_program()), "1.6.0");
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayVersion"), L"1.6.0");
}

}  // namespace
}  // namespace noctavo::testing
