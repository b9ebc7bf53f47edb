#pragma once
// A scriptable application shell for the set-up and command tests: it records what set-up
// asked of it and the window, loop, URL, shortcut and update requests, and can be told to fail.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/commands/commands.h"
#include "core/ports/shell.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_desktop.h"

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
    std::shared_ptr<EventSink> page_events() override { return desktop.events; }
    std::shared_ptr<TrayHost> trays() override { return desktop.trays; }
    std::shared_ptr<Notifier> notifier() override { return desktop.notifier; }
    Status create_tray(TrayDescription description) override;
    void start_toolkit() override { steps.emplace_back("start_toolkit"); }
    // A facility that passes every call on to `keys`, or `hotkeys_failure`.
    Result<std::unique_ptr<HotkeyFacility>> start_hotkeys(std::function<void(HotkeyState)> on_hotkey) override;
    void on_session_end(SessionEndHooks hooks) override;

    void show_main_window() override;
    void hide_main_window() override { ++hidden; }
    void quit(int exit_code) override { quit_code = exit_code; }
    Status open_url(std::string_view url) override;
    void check_update(std::function<void(std::optional<std::string>)> done) override;
    void install_update(std::function<void(Status)> done) override;

    // Runs the update commands' completions that are still waiting.
    void finish_updates();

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
    std::vector<std::string> opened;
    std::optional<std::string> open_failure;
    FakeHotkeys keys;
    std::optional<std::string> update_version;
    std::string install_failure = "Already up to date";

private:
    std::vector<std::function<void()>> waiting_;
};

// The commands' context over these fakes, as set-up makes it: the full-screen rule works.
CommandContext fake_commands(const AppHandle& app, FakeShell& shell, FakeAutostart& autostart,
                             std::string os = "linux");

}  // namespace noctavo::fake
