#pragma once
// The automatic rules: from one tick's sensor readings and the settings to the set of
// rules that hold and the battery pause. Pure: the caller supplies the time and keeps
// the one value that outlives a tick, the time of the last busy network sample.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ports/sensors.h"
#include "core/records/settings.h"
#include "core/session/session.h"

namespace noctavo {

// What the sensors saw in one tick.
struct SensorReadings {
    std::unordered_set<std::string> process_names;  // normalised; empty while the app rule is off
    std::vector<AppEntry> running_apps;             // empty while the app rule is off
    std::optional<bool> on_mains;                   // unknown without a usable battery
    std::optional<std::uint8_t> charge;             // percent
    std::uint8_t weekday = 0;                       // 0 Monday .. 6 Sunday
    std::uint16_t minute_of_day = 0;                // 0..1439
    std::uint64_t network_rate = 0;                 // bytes per second, in plus out
    bool fullscreen = false;
    std::vector<std::string> volume_names;  // empty while the device rule is off
};

// Whether the weekly window holds at `minute` of day `weekday`; a window across
// midnight belongs, after midnight, to the day it started on.
bool schedule_holds(const Schedule& schedule, std::uint8_t weekday, std::uint16_t minute);

// The battery pause: a low charge wins over the mains-only rule; unknown power never
// pauses.
Block battery_block(const PowerRules& power, std::optional<bool> on_mains, std::optional<std::uint8_t> charge);

struct BatteryReadings {
    std::optional<bool> on_mains;
    std::optional<std::uint8_t> charge;
    bool operator==(const BatteryReadings&) const = default;
};

// The readings of the first usable battery (finite charge ratio, positive finite full
// energy); both unknown when asking failed or no battery is usable.
BatteryReadings battery_readings(const std::optional<std::vector<BatteryInfo>>& batteries);

// Bytes per second from a byte count and the elapsed seconds (at least 1 ms), truncated
// and kept within the 64-bit range.
std::uint64_t network_rate(std::uint64_t bytes, double elapsed_seconds);

// The rule step. Updates `net_last_busy_ms` whenever the rate reaches the threshold,
// whether or not the network rule is on.
AutoStatus evaluate_rules(const Settings& settings, const SensorReadings& readings, std::uint64_t now_ms,
                          std::optional<std::uint64_t>& net_last_busy_ms);

}  // namespace noctavo
