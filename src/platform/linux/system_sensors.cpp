#include "platform/linux/system_sensors.h"

#include "platform/linux/desktop_entries.h"
#include "platform/linux/mounted_disks.h"
#include "platform/linux/proc_net_dev.h"
#include "platform/linux/proc_process_table.h"
#include "platform/linux/sysfs_battery.h"
#include "platform/linux/upower_battery.h"
#include "platform/linux/x11_windows.h"

namespace noctavo::platform {

SensorSet system_sensors() {
    SensorSet s;
    s.processes = std::make_unique<ProcProcessTable>();
    s.windows = std::make_unique<X11Windows>();
    const auto data_dirs = xdg_data_dirs_from_environment();
    s.app_names = std::make_unique<DesktopAppNames>(data_dirs);
    if (auto upower = UPowerBattery::connect()) {
        s.battery = std::move(upower);
    } else {
        s.battery = std::make_unique<SysfsBattery>();
    }
    s.network = std::make_unique<ProcNetDev>();
    s.disks = std::make_unique<MountedDisks>();
    s.app_folders = std::make_unique<XdgAppFolders>(data_dirs);
    return s;
}

}  // namespace noctavo::platform
