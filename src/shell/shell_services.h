#pragma once
// The shell's facilities as the program's commands see them, on GTK and GIO.
#include <memory>

#include "platform/autostart.h"
#include "platform/shell_services.h"
#include "shell/application.h"
#include "update/updater.h"

namespace noctavo::shell {

class GtkShellServices final : public ShellServices {
 public:
  GtkShellServices(Application& app, std::shared_ptr<AutostartPlatform> autostart, update::UpdateConfig updates);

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
  // Runs before the process hands over to an update's installer: the tray goes and the
  // window hides.
  void set_before_update_exit(std::function<void()> hook) { before_update_exit_ = std::move(hook); }

 private:
  Application& app_;
  std::shared_ptr<AutostartPlatform> autostart_;
  update::UpdateConfig updates_;
  std::unique_ptr<HotkeyFacility> hotkeys_;
  bool fullscreen_supported_ = false;
  std::function<void()> before_update_exit_;
};

}  // namespace noctavo::shell
