#pragma once
// The sensors of a Linux desktop at their usual places.
#include "core/ports/sensors.h"

namespace noctavo::platform {

// /proc for processes and network counters, X11 for windows, UPower (else sysfs) for the
// battery, mountinfo and sysfs for removable volumes, the XDG data folders for launchers.
SensorSet system_sensors();

}  // namespace noctavo::platform
