#pragma once
// The shell's facilities as the program's commands see them, on GTK and GIO. Updates are
// checked and fetched by the update's own process (update/update_process.h): the network
// and signature libraries never load into this one.
#include <memory>

#include "core/ports/autostart.h"
#include "core/ports/installer.h"
#include "core/ports/shell_services.h"
#include "shell/application.h"
#include "update/update_config.h"

namespace noctavo::shell {

class GtkShellServices final : public ShellServices {
public:
    // `update_program`: the update process's executable.
    GtkShellServices(Application& app, std::shared_ptr<AutostartPlatform> autostart,
                     std::shared_ptr<InstallerLauncher> installer, update::UpdateConfig updates,
                     std::string update_program);

    void show_main_window() override;
    void hide_main_window() override;
    void quit(int exit_code) override;
    Status open_url(std::string_view url) override;
    HotkeyFacility& hotkeys() override;
    Result<bool> autostart_enabled() override;
    Result<bool> apply_autostart(bool on) override;
    void check_update(std::function<void(std::optional<std::string>)> done) override;
    void install_update(std::function<void(Status)> done) override;
    bool fullscreen_supported() override;

    // Created once GTK is up (the shortcut facility needs the display).
    void set_hotkeys(std::unique_ptr<HotkeyFacility> hotkeys) { hotkeys_ = std::move(hotkeys); }
    void set_fullscreen_supported(bool supported) { fullscreen_supported_ = supported; }
    AutostartPlatform& autostart() { return *autostart_; }
    // Runs on the main thread once an update's installer has started; the program ends there.
    void set_on_installer_started(std::function<void()> hook) { on_installer_started_ = std::move(hook); }

private:
    Application& app_;
    std::shared_ptr<AutostartPlatform> autostart_;
    std::shared_ptr<InstallerLauncher> installer_;
    update::UpdateConfig updates_;
    std::string update_program_;
    std::unique_ptr<HotkeyFacility> hotkeys_;
    bool fullscreen_supported_ = false;
    std::function<void()> on_installer_started_;
};

}  // namespace noctavo::shell
