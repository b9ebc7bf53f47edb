#include "shell/shell_services.h"

#include <gio/gio.h>

#include "core/commands/autostart.h"
#include "core/commands/unavailable_hotkeys.h"
#include "handles/glib.h"
#include "shell/main_thread.h"
#include "shell/task_runner.h"

namespace noctavo::shell {

GtkShellServices::GtkShellServices(Application& app, std::shared_ptr<AutostartPlatform> autostart,
                                   std::shared_ptr<InstallerLauncher> installer, update::UpdateConfig updates)
    : app_(app),
      autostart_(std::move(autostart)),
      installer_(std::move(installer)),
      updates_(std::move(updates)),
      hotkeys_(std::make_unique<UnavailableHotkeys>()) {}

void GtkShellServices::show_main_window() { app_.show_main_window(); }

void GtkShellServices::hide_main_window() { app_.hide_main_window(); }

void GtkShellServices::quit(int exit_code) { app_.quit(exit_code); }

Status GtkShellServices::open_url(std::string_view url) {
    // The desktop's default handler for the address's scheme: the browser for https.
    GErrorOut error;
    const std::string text(url);
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out())) {
        return fail(std::string("could not open ") + text + ": " + error.message());
    }
    return {};
}

HotkeyFacility& GtkShellServices::hotkeys() { return *hotkeys_; }

Result<bool> GtkShellServices::autostart_enabled() { return noctavo::autostart_enabled(*autostart_); }

Result<bool> GtkShellServices::apply_autostart(bool on) { return noctavo::apply_autostart(*autostart_, on); }

void GtkShellServices::check_update(std::function<void(std::optional<std::string>)> done) {
    run_task<std::optional<std::string>>([config = updates_] { return update::check_update(config); }, std::move(done));
}

void GtkShellServices::install_update(std::function<void(Status)> done) {
    // The download and checks run off the main thread; the hand-over to the installer
    // comes back here, where the program ends.
    run_task<Status>(
        [config = updates_, installer = installer_]() -> Status { return update::install_update(config, *installer); },
        [this, done = std::move(done)](Status installed) {
            if (installed && on_installer_started_) {
                on_installer_started_();
                return;
            }
            done(std::move(installed));
        });
}

bool GtkShellServices::fullscreen_supported() { return fullscreen_supported_; }

}  // namespace noctavo::shell
