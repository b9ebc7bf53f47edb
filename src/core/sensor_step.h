#pragma once
// The tick's sensor step: reads what the rules need, touching the process table, the
// windows and the volumes only while a rule that uses them is on. The caller holds the
// monitor lock throughout.
#include "core/monitor_state.h"
#include "core/rules.h"
#include "core/settings.h"
#include "platform/clock.h"

namespace noctavo {

SensorReadings read_sensors(MonitorState& monitor, const Settings& settings, Clock& clock);

}  // namespace noctavo
