#pragma once
// The shell's facilities as the program's commands see them, on Win32: the window, the
// loop, the default browser, the shortcut, autostart and the update tasks.
#include <functional>
#include <memory>

#include "core/ports/autostart.h"
#include "core/ports/installer.h"
#include "core/ports/shell_services.h"
#include "shell/windows/main_loop.h"
#include "shell/windows/webview_page_host.h"
#include "update/updater.h"

namespace noctavo::shell {

class Win32ShellServices final : public ShellServices {
public:
    Win32ShellServices(MainLoop& loop, std::shared_ptr<AutostartPlatform> autostart,
                       std::shared_ptr<InstallerLauncher> installer, update::UpdateConfig updates);

    void show_main_window() override;
    void hide_main_window() override;
    void quit(int exit_code) override;
    Status open_url(std::string_view url) override;
    HotkeyFacility& hotkeys() override { return *hotkeys_; }
    Result<bool> autostart_enabled() override;
    Result<bool> apply_autostart(bool on) override;
    void check_update(std::function<void(std::optional<std::string>)> done) override;
    void install_update(std::function<void(Status)> done) override;
    bool fullscreen_supported() override { return fullscreen_supported_; }

    void set_window(WebViewPageHost* window) { window_ = window; }
    void set_hotkeys(std::unique_ptr<HotkeyFacility> hotkeys) { hotkeys_ = std::move(hotkeys); }
    void set_fullscreen_supported(bool supported) { fullscreen_supported_ = supported; }
    AutostartPlatform& autostart() { return *autostart_; }
    // Runs on the main thread once an update's installer has started; the program ends there.
    void set_on_installer_started(std::function<void()> hook) { on_installer_started_ = std::move(hook); }

private:
    MainLoop& loop_;
    std::shared_ptr<AutostartPlatform> autostart_;
    std::shared_ptr<InstallerLauncher> installer_;
    update::UpdateConfig updates_;
    std::unique_ptr<HotkeyFacility> hotkeys_;
    WebViewPageHost* window_ = nullptr;
    bool fullscreen_supported_ = false;
    std::function<void()> on_installer_started_;
};

}  // namespace noctavo::shell
