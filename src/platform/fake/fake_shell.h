#pragma once
// A scriptable application shell for the command tests: it records window, loop, URL,
// shortcut, autostart and update requests, and can be told to fail.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ports/shell_services.h"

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

class FakeShellServices final : public ShellServices {
public:
    void show_main_window() override { ++shown; }
    void hide_main_window() override { ++hidden; }
    void quit(int exit_code) override { quit_code = exit_code; }
    Status open_url(std::string_view url) override;
    HotkeyFacility& hotkeys() override { return keys; }
    Result<bool> autostart_enabled() override;
    Result<bool> apply_autostart(bool on) override;
    void check_update(std::function<void(std::optional<std::string>)> done) override;
    void install_update(std::function<void(Status)> done) override;
    bool fullscreen_supported() override { return fullscreen; }

    // Runs the update commands' completions that are still waiting.
    void finish_updates();

    int shown = 0;
    int hidden = 0;
    std::optional<int> quit_code;
    std::vector<std::string> opened;
    std::optional<std::string> open_failure;
    FakeHotkeys keys;
    bool autostart = false;
    std::optional<std::string> autostart_failure;
    std::optional<std::string> update_version;
    std::string install_failure = "Already up to date";
    bool fullscreen = true;

private:
    std::vector<std::function<void()>> waiting_;
};

}  // namespace noctavo::fake
