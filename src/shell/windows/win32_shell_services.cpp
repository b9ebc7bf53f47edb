#include "shell/windows/win32_shell_services.h"

#include <shellapi.h>

#include "core/base/process.h"
#include "core/commands/autostart.h"
#include "core/commands/unavailable_hotkeys.h"
#include "win32/text.h"

namespace noctavo::shell {
Win32ShellServices::Win32ShellServices(MainLoop& loop, std::shared_ptr<AutostartPlatform> autostart,
                                       std::shared_ptr<InstallerLauncher> installer, update::UpdateConfig updates)
    : loop_(loop),
      autostart_(std::move(autostart)),
      installer_(std::move(installer)),
      updates_(std::move(updates)),
      hotkeys_(std::make_unique<UnavailableHotkeys>()) {}

void Win32ShellServices::show_main_window() {
    if (window_ != nullptr) window_->show();
}

void Win32ShellServices::hide_main_window() {
    if (window_ != nullptr) window_->hide();
}

void Win32ShellServices::quit(int exit_code) { loop_.quit(exit_code); }

Status Win32ShellServices::open_url(std::string_view url) {
    const std::wstring address = win32::widen(url);
    // ShellExecute reports success with a value above 32.
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) return fail("could not open " + std::string(url) + ": " + win32::last_error_text());
    return {};
}

Result<bool> Win32ShellServices::autostart_enabled() { return noctavo::autostart_enabled(*autostart_); }

Result<bool> Win32ShellServices::apply_autostart(bool on) { return noctavo::apply_autostart(*autostart_, on); }

void Win32ShellServices::check_update(std::function<void(std::optional<std::string>)> done) {
    spawn_detached([this, config = updates_, done = std::move(done)]() mutable {
        auto found = update::check_update(config);
        loop_.post([done = std::move(done), found = std::move(found)]() mutable { done(std::move(found)); });
    });
}

void Win32ShellServices::install_update(std::function<void(Status)> done) {
    // The download and checks run off the main thread; the end comes back to it.
    spawn_detached([this, config = updates_, installer = installer_, done = std::move(done)]() mutable {
        Status installed = update::install_update(config, *installer);
        loop_.post([this, done = std::move(done), installed = std::move(installed)]() mutable {
            if (installed && on_installer_started_) {
                on_installer_started_();
                return;
            }
            done(std::move(installed));
        });
    });
}

}  // namespace noctavo::shell
