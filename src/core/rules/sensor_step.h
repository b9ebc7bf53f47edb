#pragma once
// The tick's sensor step: reads what the rules need, touching the process table, the
// windows and the volumes only while a rule that uses them is on. The caller holds the
// monitor lock throughout.
#include "core/ports/clock.h"
#include "core/records/settings.h"
#include "core/rules/monitor_state.h"
#include "core/rules/rules.h"

namespace noctavo {

SensorReadings read_sensors(MonitorState& monitor, const Settings& settings, Clock& clock);

}  // namespace noctavo
