// The Windows desktop: the thread execution state, Toolhelp, EnumWindows and the shell's
// notification state, version resources, the battery devices, GetIfTable2, the logical
// drives, the Start Menu folders, LockWorkStation and rundll32 for sleep, the Run key for
// autostart and the update installer's hand-over.
#include "core/ports/platform.h"

#include "core/ports/app_paths.h"
#include "platform/windows/desktop_services.h"
#include "platform/windows/execution_state.h"
#include "platform/windows/installer_launch.h"
#include "platform/windows/power_actions.h"
#include "platform/windows/run_key_autostart.h"
#include "platform/windows/system_sensors.h"

namespace noctavo {

PlatformServices make_platform() {
    PlatformServices p;
    p.os_name = "windows";
    p.update_package_key = "windows-x86_64";
    p.data_folder = app_data_dir;
    p.keep_awake = platform::make_execution_state_keep_awake();
    p.sensors = platform::system_sensors();
    p.clock = platform::make_system_clock();
    p.language = platform::make_system_language();
    p.power = platform::make_windows_power_actions();
    p.autostart = platform::make_run_key_autostart();
    p.installer = platform::make_installer_launcher();
    return p;
}

}  // namespace noctavo
