// The installer under wine, as a user and the update facility use it: a silent install
// puts the program, its Start Menu shortcut and its entry in the list of installed
// programs in place, the program's own catalogue finds it, the installed program runs and
// takes verbs; a silent uninstall takes all of that away, with the autostart entry the
// program made, and leaves the user's settings and statistics. Then the update end to end:
// the installed program's install_update, asked for by its page (the stand-in runtime
// plays it), fetches a later release's installer from the local HTTPS server, checks its
// signature, starts it in passive mode and ends; the installer replaces the program and
// starts the new one. A package signed with another key installs nothing. A program file
// that another program holds open fails an update or an uninstall, which then change
// nothing; the list's entry gives the size of what was installed, whatever else the chosen
// folder holds; and the last page shows its whole text in every language (one run of the
// suite per language, see CMakeLists.txt).
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "core/rules/catalogues.h"
#include "core/rules/monitor_state.h"
#include "core/tray/language_table.h"
#include "handles/win32.h"
#include "handles/win32_text.h"
#include "handles/win32_user.h"
#include "minisign_writer.h"
#include "platform/fake/fake_desktop.h"
#include "platform/windows/desktop_services.h"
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

std::optional<DWORD> registry_number(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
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

// Whether a process runs from a file named noctavo.exe.
bool a_program_runs() {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, L"noctavo.exe") == 0) return true;
    }
    return false;
}

// The awake milliseconds of the first day in stats.json, or none.
std::optional<std::uint64_t> saved_awake_ms() {
    static const std::regex awake(R"re("awake":([0-9]+))re");
    const std::string text = read_file(data_folder() / "stats.json");
    std::smatch match;
    if (!std::regex_search(text, match, awake)) return std::nullopt;
    return std::stoull(match[1].str());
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
void uninstall_silently(const fs::path& folder = install_folder()) {
    ASSERT_EQ(run_installer(folder / "uninstall.exe", L"/S"), std::optional<DWORD>(0));
    ASSERT_TRUE(wait_until([&] { return !fs::exists(folder / "noctavo.exe") && !uninstall_entry_exists(); }))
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
    // The first tick that counts awake time saves it; the next save is a minute away.
    std::optional<std::uint64_t> first_saved;
    ASSERT_TRUE(wait_until([&] {
        first_saved = saved_awake_ms();
        return first_saved.value_or(0) > 0;
    })) << "no statistics saved";
    const auto first_seen = std::chrono::steady_clock::now();

    // Autostart switched on, as the program does it for itself.
    auto autostart = platform::make_run_key_autostart(installed_program().wstring());
    ASSERT_TRUE(autostart->enable_entry());
    ASSERT_TRUE(registry_value_exists(platform::kRunKey, platform::kAutostartValueName));
    ASSERT_TRUE(registry_value_exists(platform::kStartupApprovedKey, platform::kAutostartValueName));
    const std::string settings = read_file(data_folder() / "settings.json");

    // The uninstaller ends the running program (which saves its statistics as it quits)
    // and takes everything away but the user's files. Awake time is counted by the tick,
    // every 2 s: a few more ticks count time that only that last save writes.
    std::this_thread::sleep_until(first_seen + 6s);
    const auto ran =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first_seen);
    uninstall_silently();
    EXPECT_EQ(program.wait(20s), std::optional<DWORD>(0)) << "the running program was not ended cleanly";
    EXPECT_FALSE(fs::exists(installed_program()));
    EXPECT_FALSE(fs::exists(shortcut()));
    EXPECT_FALSE(registry_value_exists(platform::kRunKey, platform::kAutostartValueName));
    EXPECT_FALSE(registry_value_exists(platform::kStartupApprovedKey, platform::kAutostartValueName));
    EXPECT_EQ(read_file(data_folder() / "settings.json"), settings);
    // All of that time, but for the tick that had not come yet (with some room for a late
    // one), is in the statistics.
    const auto last_saved = saved_awake_ms();
    ASSERT_TRUE(last_saved) << "the statistics are gone: " << read_file(data_folder() / "stats.json");
    EXPECT_GE(*last_saved + 3000, *first_saved + static_cast<std::uint64_t>(ran.count()))
        << "the awake time counted since the first save was lost: " << *first_saved << " ms then, " << *last_saved
        << " ms after " << ran.count() << " ms more";
    const auto after = installed_apps();
    EXPECT_EQ(std::find(after.begin(), after.end(), "Noctavo"), after.end());
}

// The file held open by another program, as a virus scanner or the search indexer holds it:
// no one else can open it, replace it or remove it until the holder lets go.
class HeldFile {
public:
    explicit HeldFile(const fs::path& file) {
        const std::wstring event_name = L"noctavo-installer-test-held-" + std::to_wstring(GetCurrentProcessId());
        const UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
        holder_ = std::make_unique<ChildProcess>(suite_folder() / "file_holder.exe",
                                                 std::vector<std::wstring>{file.wstring(), event_name});
        held_ = held && WaitForSingleObject(held.get(), 20'000) == WAIT_OBJECT_0;
    }
    ~HeldFile() { let_go(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }
    void let_go() {
        if (!holder_) return;
        holder_->close_input();
        holder_->wait(10s);
        holder_.reset();
    }

private:
    std::unique_ptr<ChildProcess> holder_;
    bool held_ = false;
};

// The windows of process `pid` of class `type` (top-level, or inside `parent`).
std::vector<HWND> windows_of(DWORD pid, const wchar_t* type, HWND parent = nullptr) {
    std::vector<HWND> found;
    for (HWND w = FindWindowExW(parent, nullptr, type, nullptr); w != nullptr;
         w = FindWindowExW(parent, w, type, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w)) found.push_back(w);
    }
    return found;
}

std::string window_text(HWND window) {
    wchar_t text[2048]{};
    GetWindowTextW(window, text, 2048);
    return win32::narrow(text);
}

// Every window inside `parent`, at any depth.
std::vector<HWND> descendants(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM into) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The installer's own window (the wizard), not a message box it shows.
HWND wizard_of(DWORD pid) {
    for (const HWND dialog : windows_of(pid, L"#32770")) {
        if (GetDlgItem(dialog, IDCANCEL) != nullptr && GetDlgItem(dialog, IDOK) != nullptr &&
            GetDlgItem(dialog, 3) != nullptr) {
            return dialog;
        }
    }
    return nullptr;
}

void click(HWND button) {
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// What the list's entry and the program file say after a failed attempt, reported for the
// record (the program file read once no one holds it any more).
void expect_nothing_changed(const char* what, std::optional<DWORD> exit_code) {
    const auto version = registry_text(kUninstallKey, L"DisplayVersion");
    const std::string program = file_version(installed_program());
    std::cout << what << ": exit code " << (exit_code ? std::to_string(*exit_code) : "none") << ", list entry "
              << (version ? win32::narrow(*version) : "gone") << ", noctavo.exe "
              << (program.empty() ? "gone" : program) << std::endl;
    EXPECT_EQ(exit_code, std::optional<DWORD>(2)) << what << ": a failure ends with the installer's failure code";
    EXPECT_EQ(version, std::optional<std::wstring>(L"1.6.0")) << what;
    EXPECT_EQ(program, "1.6.0") << what;
    EXPECT_TRUE(fs::exists(install_folder() / "uninstall.exe")) << what << ": the entry's uninstaller is gone";
    EXPECT_TRUE(fs::exists(shortcut())) << what;
}

TEST(Installer, AProgramFileHeldOpenFailsTheUpdateAndTheUninstallAndChangesNothing) {
    install_silently(built_installer());

    {
        // A silent update (as a package manager runs it) says the failure in its exit code.
        std::optional<DWORD> exit_code;
        {
            HeldFile held(installed_program());
            ASSERT_TRUE(held.held());
            exit_code = run_installer(next_release_installer(), L"/S");
        }
        expect_nothing_changed("silent update", exit_code);
    }
    {
        // The program's update (passive) says it on its page, asks nothing, and starts
        // nothing, even once the file is free again.
        HeldFile held(installed_program());
        ASSERT_TRUE(held.held());
        Started installer(next_release_installer(), L"/P");
        ASSERT_TRUE(installer.ok());
        std::vector<HWND> boxes;
        ASSERT_TRUE(wait_until(
            [&] {
                boxes = windows_of(installer.pid(), L"#32770");
                std::erase(boxes, wizard_of(installer.pid()));
                return !boxes.empty();
            },
            60s))
            << "the passive update said nothing";
        held.let_go();
        std::string said;
        for (const HWND line : descendants(boxes.front())) said += window_text(line) + "\n";
        std::cout << "passive update says: " << said;
        EXPECT_NE(said.find(installed_program().string()), std::string::npos) << said;
        EXPECT_EQ(GetDlgItem(boxes.front(), IDRETRY), nullptr) << "the passive update asked a question: " << said;
        // Dismissed as the user would: the one answer, or "Ignore" where it asks.
        const HWND answer =
            GetDlgItem(boxes.front(), IDOK) ? GetDlgItem(boxes.front(), IDOK) : GetDlgItem(boxes.front(), IDIGNORE);
        ASSERT_NE(answer, nullptr);
        click(answer);
        // Its page, which then says that it was aborted, closes with Cancel.
        std::optional<DWORD> exit_code;
        ASSERT_TRUE(wait_until(
            [&] {
                exit_code = installer.wait(0ms);
                if (exit_code) return true;
                const HWND wizard = wizard_of(installer.pid());
                const HWND cancel = wizard ? GetDlgItem(wizard, IDCANCEL) : nullptr;
                if (cancel != nullptr && IsWindowEnabled(cancel) && IsWindowVisible(cancel)) click(cancel);
                return false;
            },
            60s))
            << "the passive update did not end";
        EXPECT_FALSE(a_program_runs()) << "the passive update started a program";
        expect_nothing_changed("passive update", exit_code);
    }
    {
        // The uninstaller run in place gives its own exit code (the list's entry starts a copy
        // of it and ends at once).
        std::optional<DWORD> exit_code;
        {
            HeldFile held(installed_program());
            ASSERT_TRUE(held.held());
            exit_code = run_installer(install_folder() / "uninstall.exe", L"/S _?=" + install_folder().wstring());
        }
        expect_nothing_changed("silent uninstall", exit_code);
    }

    uninstall_silently();
}

TEST(Installer, TheListsSizeIsWhatItInstalledNotTheWholeFolder) {
    // A folder of the user's own, which already holds a large file of theirs.
    const fs::path folder = known_folder(FOLDERID_LocalAppData) / "Chosen by the user";
    write_file(folder / "recording.bin", std::string(std::size_t{8} << 20, 'x'));

    ASSERT_EQ(run_installer(built_installer(), L"/S /D=" + folder.wstring()), std::optional<DWORD>(0));
    const auto installed = fs::file_size(folder / "noctavo.exe") + fs::file_size(folder / "uninstall.exe");
    const auto size = registry_number(kUninstallKey, L"EstimatedSize");
    std::cout << "the list's size: " << (size ? std::to_string(*size) + " KiB" : "none") << " for " << installed
              << " bytes installed" << std::endl;
    EXPECT_EQ(size, std::optional<DWORD>(static_cast<DWORD>((installed + 1023) / 1024)));

    uninstall_silently(folder);
    EXPECT_TRUE(fs::exists(folder / "recording.bin")) << "the user's file went with the program";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Whether the wizard's page `page` is one that Next may leave now: the licence (its text
// box) or the folder (its field). The progress page goes on to the last one by itself once
// complete: a Next sent to it then may reach the last page instead and finish the installer.
bool may_go_on_from(HWND page) {
    bool known = false;
    for (const HWND control : descendants(page)) {
        wchar_t type[32]{};
        GetClassNameW(control, type, 32);
        const std::wstring_view name(type);
        if (name == L"msctls_progress32") return false;
        if (name.starts_with(L"RichEdit") || name.starts_with(L"RICHEDIT") || name == L"Edit") known = true;
    }
    return known;
}

// The installer in the language of this run's environment (CMakeLists.txt runs this once
// per language): its last page, which on this machine without the WebView2 runtime says
// that the window needs it, shows the whole text, above the "Run Noctavo" check box.
TEST(LastPage, ShowsItsWholeTextAboveTheCheckBox) {
    const auto language = platform::make_system_language();
    const std::string_view notice = NoRuntimeNoticeTable[ui_language(*language)];
    Started installer(built_installer(), L"");
    ASSERT_TRUE(installer.ok());

    // Next (or "I agree", "Install") once on each page before the last one, whose check box
    // says that it is there.
    HWND wizard = nullptr;
    HWND check_box = nullptr;
    HWND clicked_on = nullptr;
    ASSERT_TRUE(wait_until(
        [&] {
            wizard = wizard_of(installer.pid());
            if (wizard == nullptr) return false;
            for (const HWND control : descendants(wizard)) {
                wchar_t type[32]{};
                GetClassNameW(control, type, 32);
                const auto style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
                if (std::wstring_view(type) == L"Button" && IsWindowVisible(control) &&
                    (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX)) {
                    check_box = control;
                    return true;
                }
            }
            // Each page is a dialog of its own inside the wizard's window. A Next sent while
            // the wizard still builds a page may be lost, and each page gets one: it waits
            // until the page shows and its button is enabled.
            const HWND page = FindWindowExW(wizard, nullptr, L"#32770", nullptr);
            const HWND next = GetDlgItem(wizard, IDOK);
            if (page != nullptr && page != clicked_on && IsWindowVisible(page) && next != nullptr &&
                IsWindowVisible(next) && IsWindowEnabled(next) && may_go_on_from(page)) {
                clicked_on = page;
                click(next);
            }
            return false;
        },
        60s))
        << "the installer did not reach its last page";
    // The page is built before it is fitted to its text; the installer answers once it waits
    // for the user on it.
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(wizard, WM_NULL, 0, 0, SMTO_NORMAL, 10'000, &answer), 0);

    // The text beside the check box, measured as the control draws it: at its width, its
    // lines broken at words, in the font of the installer's pages, which is NSIS's own in
    // every language it has, MS Shell Dlg at 8 points. (The control's font handle is the
    // installer's: this process cannot draw with it.)
    HWND text = nullptr;
    for (HWND w = FindWindowExW(GetParent(check_box), nullptr, L"Static", nullptr); w != nullptr;
         w = FindWindowExW(GetParent(check_box), w, L"Static", nullptr)) {
        if (window_text(w).find(notice) != std::string::npos) text = w;
    }
    ASSERT_NE(text, nullptr) << "no text on the last page says, in this run's language: " << notice;
    RECT box{};
    GetClientRect(text, &box);
    const std::wstring words = win32::widen(window_text(text));
    RECT needed{0, 0, box.right, 0};
    const HDC dc = GetDC(text);
    const UniqueFont font(CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                      FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                      DEFAULT_PITCH, L"MS Shell Dlg"));
    const HGDIOBJ before = SelectObject(dc, font.get());
    DrawTextW(dc, words.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, before);
    ReleaseDC(text, dc);
    RECT text_on_screen{}, check_box_on_screen{};
    GetWindowRect(text, &text_on_screen);
    GetWindowRect(check_box, &check_box_on_screen);
    std::cout << window_text(wizard) << ": the text needs " << needed.bottom << " of its " << box.bottom
              << " pixels; it ends at " << text_on_screen.bottom << ", the check box starts at "
              << check_box_on_screen.top << std::endl;
    EXPECT_LE(needed.bottom, box.bottom) << "the text's last lines are cut off";
    EXPECT_LE(text_on_screen.bottom, check_box_on_screen.top) << "the check box lies over the text";

    // Finished without starting the program.
    SendMessageW(check_box, BM_SETCHECK, BST_UNCHECKED, 0);
    click(GetDlgItem(wizard, IDOK));
    EXPECT_EQ(installer.wait(30s), std::optional<DWORD>(0));
    uninstall_silently();
}

// The update server of with_https_server, a release on it, and the installed program with
// a page that asks for install_update as soon as it loads.
class Update : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = environment("NOCTAVO_TEST_HTTPS_PORT");
        ASSERT_FALSE(port_.empty()) << "runs only under with_https_server";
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
    // It still takes a second launch's hand-over afterwards (a second launch that found no
    // program running would run on as the first).
    open_window();
    EXPECT_EQ(program->wait(0ms), std::nullopt) << "the program ended";
    EXPECT_EQ(running_program_pid(), pid);
    EXPECT_EQ(file_version(installed_program()), "1.6.0");
    EXPECT_EQ(registry_text(kUninstallKey, L"DisplayVersion"), L"1.6.0");
}

}  // namespace
}  // namespace noctavo::testing
