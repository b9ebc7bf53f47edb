// noctavo.exe under wine, driven as a person would: started hidden with its tray icon, a
// second launch hands its whole command line to it and ends with exit code 0, one without a
// verb brings the window up, the tray menu's picks act, and "Quit" ends it with the
// statistics saved, as does the end of the session.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <thread>

#include "handles/win32.h"
#include "handles/win32_text.h"
#include "message_pump.h"
#include "shell/win32/message_window.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/webview_page_host.h"
#include "standin_notification_area.h"
#include "windows_test_support.h"
#include "wine_tray.h"

namespace noctavo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path program() { return testing::suite_folder() / ".." / ".." / ".." / "src" / "noctavo.exe"; }

fs::path data_folder() {
    PWSTR raw = nullptr;
    SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
    const UniqueCoTaskMemory<wchar_t> path(raw);
    return fs::path(path.get()) / "com.quoxalabs.noctavo";
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

fs::path stats_file() { return data_folder() / "stats.json"; }

// The first tick that counts awake time saves the statistics at once; once that file is
// there and taken away, only quitting writes it again before a minute has passed. The
// save may still hold the file open for a moment, and a file deleted meanwhile stays
// until it is closed: taken away means gone.
bool awake_time_saved_then_taken_away() {
    if (!wait_until([] { return fs::exists(stats_file()); })) return false;
    return wait_until([] {
        std::error_code ignored;
        fs::remove(stats_file(), ignored);
        return !fs::exists(stats_file());
    });
}

bool settings_say(const std::string& text) {
    return read_text(data_folder() / "settings.json").find(text) != std::string::npos;
}

HWND main_window() { return FindWindowW(L"NoctavoMainWindow", nullptr); }

// The line the window shows in place of its page, if it shows one.
std::string notice_text() {
    const HWND line = FindWindowExW(main_window(), nullptr, L"Static", nullptr);
    if (line == nullptr || !IsWindowVisible(line)) return {};
    wchar_t text[512]{};
    GetWindowTextW(line, text, 512);
    return win32::narrow(text);
}

// Opens the tray menu of the program with pid `pid` and types `keys` into it; with
// `then_in_submenu`, waits for the submenu the keys opened and types those into it.
void pick_from_tray_menu(HWND tray, DWORD pid, const std::vector<UINT>& keys,
                         const std::vector<UINT>& then_in_submenu = {}) {
    testing::right_click_first_icon(tray);
    const HWND menu = testing::wait_for_popup_menu(pid);
    ASSERT_NE(menu, nullptr) << "the right click opened no menu";
    testing::press_keys(menu, keys);
    if (then_in_submenu.empty()) return;
    HWND submenu = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (w != menu && owner == pid && IsWindowVisible(w)) submenu = w;
        }
        return submenu != nullptr;
    })) << "the submenu did not open";
    testing::press_keys(submenu, then_in_submenu);
}

TEST(Program, TraySecondLaunchesMenuAndQuit) {
    std::error_code ignored;
    fs::remove_all(data_folder(), ignored);

    testing::ChildProcess first(program(), {L"--hidden"});
    ASSERT_TRUE(wait_until([] {
        return FindWindowExW(HWND_MESSAGE, nullptr, L"com.quoxalabs.noctavo.instance", nullptr);
    })) << "the program does not listen for second launches";
    const HWND tray = testing::wait_for_wine_tray(20s);
    ASSERT_NE(tray, nullptr) << "no tray icon";
    // The window exists from the start and stays hidden.
    EXPECT_TRUE(wait_until([] { return main_window() != nullptr && !IsWindowVisible(main_window()); }))
        << "--hidden starts in the tray";

    // A verb after an option, with its duration: the whole command line travels.
    auto second = testing::run_program(program(), {L"--silent", L"on", L"1h30"});
    EXPECT_EQ(second.exit_code, std::optional<DWORD>(0));
    EXPECT_TRUE(wait_until([] { return settings_say("\"lastMinutes\": 90"); })) << "the first instance did not act";
    EXPECT_TRUE(wait_until([] { return fs::exists(stats_file()); })) << "the awake time was not saved";

    // "OFF" ends the session. A launch without a verb then brings the window up; the
    // running instance takes hand-overs in their order, so the window shows once "OFF" is
    // done.
    second = testing::run_program(program(), {L"OFF"});
    EXPECT_EQ(second.exit_code, std::optional<DWORD>(0));
    second = testing::run_program(program(), {L"--hidden"});
    EXPECT_EQ(second.exit_code, std::optional<DWORD>(0));
    EXPECT_TRUE(wait_until([] { return IsWindowVisible(main_window()) != FALSE; })) << "the window stayed hidden";
    // This prefix has no WebView2 runtime: the window says so in its one line, and the tray
    // goes on working (the menu below).
    EXPECT_TRUE(wait_until([] { return notice_text() == no_runtime_notice(nullptr); })) << notice_text();

    // With no session the menu offers to start one, and its submenu's first item starts 15
    // minutes; were the session still on, the same keys would pick "Extend" instead.
    pick_from_tray_menu(tray, first.pid(), {VK_DOWN, VK_DOWN, VK_RIGHT}, {VK_RETURN});
    EXPECT_TRUE(wait_until([] { return settings_say("\"lastMinutes\": 15"); })) << "the menu's timer did not act";

    // "Quit" is the menu's last item: the program ends with 0 and saves its statistics.
    ASSERT_TRUE(awake_time_saved_then_taken_away());
    pick_from_tray_menu(tray, first.pid(), {VK_UP, VK_RETURN});
    EXPECT_EQ(first.wait(20s), std::optional<DWORD>(0));
    EXPECT_TRUE(read_text(stats_file()).starts_with("["));
}

TEST(Program, AVerbOnTheFirstLaunchActsAtOnceAndStartsHidden) {
    std::error_code ignored;
    fs::remove_all(data_folder(), ignored);

    testing::ChildProcess first(program(), {L"on", L"45"});
    // The timed session's length is saved as lastMinutes, and its first counted ticks as
    // the statistics.
    EXPECT_TRUE(wait_until([] { return settings_say("\"lastMinutes\": 45"); })) << "the verb did not act";
    EXPECT_TRUE(wait_until([] { return main_window() != nullptr && !IsWindowVisible(main_window()); }))
        << "a verb starts the program hidden";
    const HWND tray = testing::wait_for_wine_tray(20s);
    ASSERT_NE(tray, nullptr) << "no tray icon";

    ASSERT_TRUE(awake_time_saved_then_taken_away()) << "the awake time was not saved";
    pick_from_tray_menu(tray, first.pid(), {VK_UP, VK_RETURN});
    EXPECT_EQ(first.wait(20s), std::optional<DWORD>(0));
    EXPECT_TRUE(read_text(stats_file()).starts_with("["));
}

// A running instance that ends while a second launch hands its command line over (it
// hung, and was ended) takes its guard along: the second launch then runs in its place and
// carries out its verb. The test stands in for that instance: it holds the guard and the
// listening window, and lets the guard go, unanswered, once the hand-over reaches it.
TEST(Program, ASecondLaunchWhoseRunningInstanceEndsMeanwhileRunsInItsPlace) {
    std::error_code ignored;
    fs::remove_all(data_folder(), ignored);
    const std::string identifier = "com.quoxalabs.noctavo";
    UniqueHandle guard(CreateMutexW(nullptr, FALSE, instance_mutex_name(identifier).c_str()));
    ASSERT_TRUE(guard);
    bool reached = false;
    auto listening =
        MessageWindow::create(instance_window_class(identifier), L"Noctavo", MessageWindow::Kind::message_only,
                              [&](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (message != WM_COPYDATA) return std::nullopt;
                                  reached = true;
                                  guard.reset();
                                  return FALSE;
                              });
    ASSERT_TRUE(listening) << listening.error();

    testing::ChildProcess second(program(), {L"on", L"30"});
    ASSERT_TRUE(testing::pump_until([&] { return reached; }, 20s)) << "the second launch did not hand over";
    EXPECT_TRUE(wait_until([] { return settings_say("\"lastMinutes\": 30"); })) << "the verb was lost";
    const HWND tray = testing::wait_for_wine_tray(20s);
    ASSERT_NE(tray, nullptr) << "no tray icon";

    // It is the running instance now, and ends as one.
    pick_from_tray_menu(tray, second.pid(), {VK_UP, VK_RETURN});
    EXPECT_EQ(second.wait(20s), std::optional<DWORD>(0));
}

// The awake milliseconds of the first day in stats.json, or none.
std::optional<std::uint64_t> saved_awake_ms() {
    static const std::regex awake(R"re("awake":([0-9]+))re");
    const std::string text = read_text(data_folder() / "stats.json");
    std::smatch match;
    if (!std::regex_search(text, match, awake)) return std::nullopt;
    return std::stoull(match[1].str());
}

TEST(Program, EndingTheSessionRunsTheQuitStepsAndKeepsTheAwakeTime) {
    std::error_code ignored;
    fs::remove_all(data_folder(), ignored);

    testing::ChildProcess first(program(), {L"on"});
    // The first tick that counts awake time saves it; later ones wait for the minute.
    std::optional<std::uint64_t> first_saved;
    ASSERT_TRUE(wait_until([&] {
        first_saved = saved_awake_ms();
        return first_saved.value_or(0) > 0;
    })) << "no awake time saved";
    // Awake time is counted by the tick, every 2 s: two more ticks count time no save has
    // written yet.
    std::this_thread::sleep_for(5s);

    const auto ended = testing::run_program(L"C:\\windows\\system32\\wineboot.exe", {L"--end-session"});
    EXPECT_EQ(ended.exit_code, std::optional<DWORD>(0)) << ended.output;
    EXPECT_EQ(first.wait(20s), std::optional<DWORD>(0)) << "the session's end did not run the quit steps";
    const auto last_saved = saved_awake_ms();
    ASSERT_TRUE(last_saved);
    EXPECT_GT(*last_saved, *first_saved) << "the time counted since the last save was lost";
}

// The top-level windows of process `pid`.
std::vector<HWND> top_level_windows_of(DWORD pid) {
    std::pair<DWORD, std::vector<HWND>> found{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            auto& [wanted, windows] = *reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(into);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == wanted) windows.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.second;
}

// The exit code this test gives a process that it ends as the system ends it.
constexpr DWORD kEndedBySystem = 0x4E0C7A;

// As the system ends a session: every top-level window of the program is asked whether it
// may end and then told that it ends, and the process is ended as soon as that answer is
// in, whatever exit code the program was about to give. (Wine's own session end would end
// this test's process too, for the stand-in's window.)
void end_session_as_the_system(DWORD pid) {
    // The program hears of the session's end once set-up has made the window for it.
    ASSERT_TRUE(wait_until([pid] {
        for (const HWND window : top_level_windows_of(pid)) {
            wchar_t type[64]{};
            GetClassNameW(window, type, 64);
            if (std::wstring_view(type) == L"NoctavoSessionEnd") return true;
        }
        return false;
    })) << "the program does not listen for the session's end";
    const auto windows = top_level_windows_of(pid);
    DWORD_PTR answer = 0;
    for (const HWND window : windows) {
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer);
    }
    for (const HWND window : windows) {
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 5000, &answer);
    }
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (process) TerminateProcess(process.get(), kEndedBySystem);
}

// Every way out that a person or the system takes ends with the tray icon gone, watched by
// a notification area that, like Windows', keeps the icon of a program that has ended.
TEST(Program, EveryWayOutTakesTheTrayIconAlong) {
    testing::StandinNotificationArea area;
    ASSERT_TRUE(area.in_front()) << "the requests would go to wine's own notification area";
    using Icon = testing::StandinNotificationArea::Icon;
    // What shows that the program ran its quit steps: its exit code 0 where it ends by
    // itself; where the system ends it, the statistics that only the quit steps save here
    // (a program started without a session has nothing to save before).
    struct Way {
        const char* what;
        std::function<void(DWORD pid, const Icon& icon)> leave;
        bool ends_by_itself;
    };
    const Way ways[] = {
        {"Quit in the tray menu",
         [](DWORD pid, const Icon& icon) {
             testing::StandinNotificationArea::right_click(icon);
             const HWND menu = testing::wait_for_popup_menu(pid);
             ASSERT_NE(menu, nullptr) << "the right click opened no menu";
             testing::press_keys(menu, {VK_UP, VK_RETURN});
         },
         true},
        {"the session's end", [](DWORD pid, const Icon&) { end_session_as_the_system(pid); }, false},
    };
    for (const Way& way : ways) {
        std::error_code ignored;
        fs::remove_all(data_folder(), ignored);
        testing::ChildProcess first(program(), {L"--hidden"});
        const DWORD pid = first.pid();
        ASSERT_TRUE(area.wait_for([&] { return area.icons_of(pid).size() == 1; }, 20s)) << way.what << ": no icon";
        way.leave(pid, area.icons_of(pid).front());
        const auto exit_code = first.wait(20s);
        ASSERT_TRUE(exit_code) << way.what << ": the program did not end";
        if (way.ends_by_itself) {
            EXPECT_EQ(exit_code, std::optional<DWORD>(0)) << way.what;
        } else {
            EXPECT_TRUE(fs::exists(stats_file())) << way.what << ": the quit steps did not run";
        }
        EXPECT_TRUE(area.icons_of(pid).empty()) << way.what << ": the icon was left behind";
    }
}

}  // namespace
}  // namespace noctavo::shell
