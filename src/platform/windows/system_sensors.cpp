#include "platform/windows/system_sensors.h"

#include "platform/windows/battery_devices.h"
#include "platform/windows/interface_counters.h"
#include "platform/windows/logical_drives.h"
#include "platform/windows/start_menu_folders.h"
#include "platform/windows/toolhelp_process_table.h"
#include "platform/windows/top_level_windows.h"
#include "platform/windows/version_names.h"

namespace noctavo::platform {

SensorSet system_sensors() {
    SensorSet s;
    s.processes = std::make_unique<ToolhelpProcessTable>();
    s.windows = std::make_unique<TopLevelWindows>();
    s.app_names = std::make_unique<VersionResourceNames>();
    s.battery = std::make_unique<BatteryDevices>();
    s.network = std::make_unique<InterfaceCounters>();
    s.disks = std::make_unique<LogicalDrives>();
    s.app_folders = std::make_unique<StartMenuFolders>();
    return s;
}

}  // namespace noctavo::platform
