// Start-up and wiring of the program on Windows while it has no shell: the engine runs on
// the console with the Windows platform, without tray icon, window or page. The command
// line's verbs act as on a first launch; Ctrl+C, Ctrl+Break or closing the console quit
// as the tray's "Quit" does.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/base/process.h"
#include "core/base/utf8_path.h"
#include "core/commands/cli_args.h"
#include "core/commands/commands.h"
#include "core/commands/user_actions.h"
#include "core/page/context_startup.h"
#include "core/ports/app_paths.h"
#include "core/ports/platform.h"
#include "core/ports/thread_runner.h"
#include "core/records/settings_json.h"
#include "core/records/stats.h"
#include "core/rules/monitor_state.h"
#include "core/session/app_state.h"
#include "core/session/engine.h"
#include "handles/win32.h"
#include "program.h"

namespace noctavo::shell {
namespace {

// The page's events have no page to go to.
class NoPage final : public EventSink {
public:
    Status emit(std::string_view, std::string_view) override { return {}; }
};

class NoTrays final : public TrayHost {
public:
    std::shared_ptr<Tray> tray_by_id(std::string_view) override { return nullptr; }
};

class NoHotkeys final : public HotkeyFacility {
public:
    Status unregister_all() override { return {}; }
    Status register_accelerator(std::string_view) override { return fail(kNotBuilt); }

private:
    static constexpr const char* kNotBuilt = "global shortcuts are not part of the Windows build yet";
};

// The console as the shell: quitting ends the wait in run(); what needs a window, a
// browser, a shortcut or the update facility is not there.
class ConsoleShell final : public ShellServices {
public:
    ConsoleShell() : quit_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ConsoleShell(const ConsoleShell&) = delete;
    ConsoleShell& operator=(const ConsoleShell&) = delete;

    void show_main_window() override {}
    void hide_main_window() override {}
    void quit(int exit_code) override {
        exit_code_ = exit_code;
        SetEvent(quit_event_.get());
    }
    Status open_url(std::string_view) override { return fail("the console build opens no browser"); }
    HotkeyFacility& hotkeys() override { return hotkeys_; }
    Result<bool> autostart_enabled() override { return false; }
    Result<bool> apply_autostart(bool) override {
        return fail("starting with the session is not part of the Windows build yet");
    }
    void check_update(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
    void install_update(std::function<void(Status)> done) override {
        done(fail("installing updates is not part of the Windows build yet"));
    }
    bool fullscreen_supported() override { return true; }

    // Waits for quit; the exit code it was given.
    int wait() {
        WaitForSingleObject(quit_event_.get(), INFINITE);
        return exit_code_;
    }

private:
    UniqueHandle quit_event_;
    std::atomic<int> exit_code_{0};
    NoHotkeys hotkeys_;
};

// The console's control events reach this on a thread of their own; the quit steps run
// there, since the system ends the process soon after a close event's handler returns.
std::atomic<const CommandContext*> g_commands{nullptr};

BOOL WINAPI on_console_event(DWORD) {
    const CommandContext* commands = g_commands.load();
    if (commands == nullptr) return FALSE;
    quit_app(*commands);
    return TRUE;
}

// The command line in UTF-8, the program's own name first.
std::vector<std::string> command_line_words() {
    int count = 0;
    const UniqueLocalMemory<wchar_t*> words(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> out;
    if (!words) return out;
    for (int i = 0; i < count; ++i) {
        const std::wstring_view word(words.get()[i]);
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, word.data(), static_cast<int>(word.size()), nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, word.data(), static_cast<int>(word.size()), text.data(), size, nullptr,
                            nullptr);
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace

int run(int, char**) {
    // The configuration with an empty page: there is no window to show one in.
    const AppContext context = obtain_context_or_exit(EmbeddedPage{}, run_on_stacked_thread);
    PlatformServices platform = make_platform();
    Desktop desktop;
    desktop.events = std::make_shared<NoPage>();
    desktop.trays = std::make_shared<NoTrays>();
    desktop.notifier = platform.notifier;
    desktop.clock = platform.clock;
    desktop.power = platform.power;
    desktop.language = platform.language;
    AppHandle handle(desktop);

    const auto folder = app_data_dir(context.package.identifier);
    if (!folder) {
        log_line(folder.error());
        return 1;
    }
    const std::filesystem::path data = path_from_utf8(*folder);
    const std::filesystem::path settings_path = data / "settings.json";
    Settings settings = load_settings(settings_path);
    SessionState session = make_session_state(platform.keep_awake);
    (void)session_set_keep_display(session, settings.keepDisplay);
    MonitorState monitor = monitor_state_new(std::move(platform.sensors), *desktop.clock);
    StatsStore stats = load_stats(data / "stats.json");
    handle.manage(std::make_shared<AppState>(settings_path, std::move(settings), std::move(session), std::move(monitor),
                                             std::move(stats)));

    // Both live until the process ends, which runs no static destructor.
    static ConsoleShell shell;
    static const CommandContext commands{handle, &shell, context.package.version_text, platform.os_name};
    g_commands = &commands;
    SetConsoleCtrlHandler(on_console_event, TRUE);

    if (const auto action = parse_cli_args(command_line_words())) run_cli_action(commands, *action);
    spawn_detached([handle] { engine_loop(handle); });
    end_process(shell.wait());
}

}  // namespace noctavo::shell
