#pragma once
// The sensors of a Windows desktop.
#include "core/ports/sensors.h"

namespace noctavo::platform {

// Toolhelp for processes, EnumWindows and the shell's notification state for windows,
// version resources for names, the battery devices, GetIfTable2 for network counters,
// the logical drives for volumes, the Start Menu folders for launchers.
SensorSet system_sensors();

}  // namespace noctavo::platform
