// The Linux desktop: logind, the screen saver and UPower over D-Bus, /proc and /sys,
// X11 for windows and display power, XDG autostart entries.
#include "core/ports/platform.h"

#include "core/ports/app_paths.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/installer_launch.h"
#include "platform/linux/keep_awake_dbus.h"
#include "platform/linux/system_sensors.h"
#include "platform/linux/xdg_autostart.h"

namespace noctavo {

PlatformServices make_platform() {
    PlatformServices p;
    p.os_name = "linux";
    p.update_package_key = "linux-x86_64";
    p.data_folder = app_data_dir;
    p.keep_awake = platform::make_dbus_keep_awake();
    p.sensors = platform::system_sensors();
    p.clock = platform::make_system_clock();
    p.language = platform::make_system_language();
    p.power = platform::make_logind_power_actions();
    p.autostart = platform::make_xdg_autostart();
    p.installer = platform::make_installer_launcher();
    return p;
}

}  // namespace noctavo
