#include "core/rules/rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/rules/name_words.h"

namespace noctavo {
namespace {

// Every word of `wanted` is among `have` (order and repeats do not matter).
bool all_words_in(const std::vector<std::string>& wanted, const std::vector<std::string>& have) {
    return std::all_of(wanted.begin(), wanted.end(),
                       [&](const std::string& w) { return std::find(have.begin(), have.end(), w) != have.end(); });
}

std::optional<std::string> match_app(const AppRule& rule, const SensorReadings& readings) {
    std::vector<std::vector<std::string>> app_words;
    app_words.reserve(readings.running_apps.size());
    for (const AppEntry& app : readings.running_apps) app_words.push_back(name_words(app.name));

    for (const AppEntry& entry : rule.entries) {
        if (!entry.process.empty() && readings.process_names.contains(entry.process)) return entry.name;
        if (readings.running_apps.empty()) continue;
        const auto wanted = name_words(entry.name);
        if (wanted.empty()) continue;
        for (const auto& have : app_words) {
            if (all_words_in(wanted, have)) return entry.name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> match_device(const DeviceRule& rule, const std::vector<std::string>& volumes) {
    for (const std::string& name : rule.names) {
        for (const std::string& volume : volumes) {
            if (equal_ignore_ascii_case(name, volume)) return name;
        }
    }
    return std::nullopt;
}

}  // namespace

bool schedule_holds(const Schedule& schedule, std::uint8_t weekday, std::uint16_t minute) {
    const auto& days = schedule.days;
    const std::size_t w = weekday % 7;
    const auto s = schedule.startMin, e = schedule.endMin;
    if (s == e) return days[w];
    if (s < e) return s <= minute && minute < e && days[w];
    if (minute >= s) return days[w];
    if (minute < e) return days[(w + 6) % 7];  // the night that began the day before
    return false;
}

Block battery_block(const PowerRules& power, std::optional<bool> on_mains, std::optional<std::uint8_t> charge) {
    if (!on_mains || *on_mains) return Block::none;
    if (power.batteryFloorEnabled && charge && *charge < power.batteryFloor) return Block::lowBattery;
    if (power.onlyOnAc) return Block::onBattery;
    return Block::none;
}

BatteryReadings battery_readings(const std::optional<std::vector<BatteryInfo>>& batteries) {
    if (!batteries) return {};
    for (const BatteryInfo& b : *batteries) {
        if (!b.readable) continue;
        double ratio = b.energy_wh / b.energy_full_wh;
        if (std::isnan(ratio)) continue;
        ratio = std::clamp(ratio, 0.0, 1.0);
        if (!std::isfinite(b.energy_full_wh) || !(b.energy_full_wh > 0)) continue;
        const double percent = std::clamp(std::round(ratio * 100.0), 0.0, 100.0);
        const bool on_battery = b.state == BatteryState::discharging || b.state == BatteryState::empty;
        return {!on_battery, static_cast<std::uint8_t>(percent)};
    }
    return {};
}

std::uint64_t network_rate(std::uint64_t bytes, double elapsed_seconds) {
    const double rate = static_cast<double>(bytes) / std::max(elapsed_seconds, 0.001);
    if (!(rate > 0)) return 0;  // also a NaN
    // 2^64 is exactly representable; anything from there on does not fit.
    if (rate >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rate);
}

AutoStatus evaluate_rules(const Settings& settings, const SensorReadings& readings, std::uint64_t now_ms,
                          std::optional<std::uint64_t>& net_last_busy_ms) {
    AutoStatus status;
    if (settings.schedule.enabled && schedule_holds(settings.schedule, readings.weekday, readings.minute_of_day))
        status.reasons.push_back(Reason::schedule);

    if (settings.apps.enabled) {
        if (auto matched = match_app(settings.apps, readings)) {
            status.matchedApp = std::move(matched);
            status.reasons.push_back(Reason::app);
        }
    }

    const std::uint64_t threshold = static_cast<std::uint64_t>(settings.network.thresholdKbps) * 1024;
    bool network_holds;
    if (readings.network_rate >= threshold) {
        net_last_busy_ms = now_ms;
        network_holds = true;
    } else {
        const std::uint64_t since = net_last_busy_ms && now_ms > *net_last_busy_ms ? now_ms - *net_last_busy_ms : 0;
        network_holds = net_last_busy_ms && since <= static_cast<std::uint64_t>(settings.network.graceMin) * 60'000;
    }
    if (settings.network.enabled && network_holds) status.reasons.push_back(Reason::network);

    if (settings.fullscreen.enabled && readings.fullscreen) status.reasons.push_back(Reason::fullscreen);

    if (settings.devices.enabled) {
        if (auto matched = match_device(settings.devices, readings.volume_names)) {
            status.matchedDevice = std::move(matched);
            status.reasons.push_back(Reason::device);
        }
    }

    status.block = battery_block(settings.power, readings.on_mains, readings.charge);
    return status;
}

}  // namespace noctavo
