#pragma once
// A scriptable application shell for the set-up and command tests: it records what set-up
// asked of it and the window, loop, URL and shortcut requests, keeps the work asked for
// later until the test runs it, and can be told to fail.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/commands/commands.h"
#include "core/ports/shell.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_updater.h"

namespace noctavo::fake {

class FakeHotkeys final : public HotkeyFacility {
public:
    Status unregister_all() override;
    Status register_accelerator(std::string_view accelerator) override;

    std::vector<std::string> registered;  // what is registered now
    std::vector<std::string> log;         // "unregister_all", "register <accelerator>"
    std::set<std::string> refused;        // accelerators the facility refuses
    std::optional<std::string> unregister_failure;
};

class FakeShell final : public Shell {
public:
    // Set-up's side. The desktop's fakes are `desktop`'s; create_tray records the
    // description and adds a FakeTray under its id.
    ShellServices services() override { return {desktop.events, desktop.trays, desktop.notifier, updater}; }
    Status create_tray(TrayDescription description) override;
    void start_toolkit() override { steps.emplace_back("start_toolkit"); }
    // A facility that passes every call on to `keys`, or `hotkeys_failure`.
    Result<std::unique_ptr<HotkeyFacility>> start_hotkeys(std::function<void(HotkeyState)> on_hotkey) override;
    void on_session_end(SessionEndHooks hooks) override;

    void show_main_window() override;
    void hide_main_window() override { ++hidden; }
    void quit(int exit_code) override { quit_code = exit_code; }
    void end_now(int exit_code) override {
        ended_now = exit_code;
        if (at_end_now) at_end_now();
    }
    void run_later(std::chrono::milliseconds delay, std::function<void()> work) override;
    Status open_url(std::string_view url) override;

    // Runs the work asked for later, whatever its delay; the delays asked for, in order.
    void run_later_work();
    std::vector<std::chrono::milliseconds> later;

    FakeDesktop desktop;
    // What set-up asked, in order: "create_tray <id>", "start_toolkit", "start_hotkeys",
    // "on_session_end", "show_main_window".
    std::vector<std::string> steps;
    std::optional<std::string> tray_failure;
    std::optional<std::string> hotkeys_failure;
    std::vector<TrayDescription> created_trays;
    std::function<void(HotkeyState)> on_hotkey;
    SessionEndHooks session_end;

    int shown = 0;
    int hidden = 0;
    std::optional<int> quit_code;
    std::optional<int> ended_now;
    // Runs inside end_now: what a test sees there is all the real process leaves behind.
    std::function<void()> at_end_now;
    std::vector<std::string> opened;
    std::optional<std::string> open_failure;
    FakeHotkeys keys;
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    // What the commands' context of fake_commands reaches.
    std::shared_ptr<Updates> updates = std::make_shared<Updates>(updater);

private:
    std::vector<std::function<void()>> later_work_;
};

// The commands' context over these fakes, as set-up makes it: the full-screen rule works.
CommandContext fake_commands(const AppHandle& app, FakeShell& shell, FakeAutostart& autostart,
                             std::string os = "linux");

}  // namespace noctavo::fake
