#include "shell/shell_services.h"

#include <gio/gio.h>

#include <memory>
#include <string_view>

#include "core/base/log.h"
#include "core/commands/autostart.h"
#include "core/commands/unavailable_hotkeys.h"
#include "handles/glib.h"
#include "shell/main_thread.h"
#include "shell/task_runner.h"
#include "shell/update_process_run.h"
#include "update/update_process.h"

namespace noctavo::shell {

GtkShellServices::GtkShellServices(Application& app, std::shared_ptr<AutostartPlatform> autostart,
                                   std::shared_ptr<InstallerLauncher> installer, update::UpdateConfig updates,
                                   std::string update_program)
    : app_(app),
      autostart_(std::move(autostart)),
      installer_(std::move(installer)),
      updates_(std::move(updates)),
      update_program_(std::move(update_program)),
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
    check_for_update(update_program_, updates_, std::move(done));
}

void GtkShellServices::install_update(std::function<void(Status)> done) {
    // The download and the checks run in the update's process; the verified installer
    // comes back here and is started from a thread of its own (it may be large), and the
    // program ends on the main thread once it runs.
    run_update_process(update_program_, update::kInstallAction, updates_, kUpdateInstallBound,
                       [this, done = std::move(done)](Result<std::string> output) mutable {
                           Result<update::Installer> installer = output
                                                                     ? update::installer_from_reply(*output)
                                                                     : Result<update::Installer>(Error{output.error()});
                           if (!installer) {
                               done(Error{installer.error()});
                               return;
                           }
                           run_task<Status>(
                               [launcher = installer_, installer = std::move(*installer)]() -> Status {
                                   return launcher->launch(installer.bytes, installer.args);
                               },
                               [this, done = std::move(done)](Status installed) {
                                   if (installed && on_installer_started_) {
                                       on_installer_started_();
                                       return;
                                   }
                                   done(std::move(installed));
                               });
                       });
}

bool GtkShellServices::fullscreen_supported() { return fullscreen_supported_; }

}  // namespace noctavo::shell
