#include "core/rules/monitor_state.h"

#include <limits>

#include "core/base/unicode.h"

namespace noctavo {

MonitorState monitor_state_new(SensorSet sensors, Clock& clock) {
    MonitorState m;
    m.processes = std::move(sensors.processes);  // nothing read until the app rule asks
    m.network_source = std::move(sensors.network);
    if (m.network_source) refresh_network_totals(m.networks, m.network_source->read());
    m.net_sampled_at_ns = clock.monotonic_ns();
    m.battery_source = std::move(sensors.battery);
    m.windows = std::move(sensors.windows);
    m.app_names = std::move(sensors.app_names);
    m.disk_source = std::move(sensors.disks);
    m.app_folders = std::move(sensors.app_folders);
    return m;
}

void refresh_network_totals(std::vector<NetworkTotals>& totals, const std::vector<InterfaceTotals>& fresh) {
    std::vector<NetworkTotals> next;
    next.reserve(fresh.size());
    for (const InterfaceTotals& f : fresh) {
        NetworkTotals t{f.name, f.received, f.sent, f.received, f.sent};
        for (const NetworkTotals& old : totals) {
            if (old.name == f.name) {
                t.previous_received = old.received;
                t.previous_sent = old.sent;
                break;
            }
        }
        next.push_back(std::move(t));
    }
    totals = std::move(next);
}

bool is_loopback_interface(std::string_view name) {
    const std::string lower = to_lower_full(name);
    return lower == "lo" || lower.starts_with("lo0") || lower.find("loopback") != std::string::npos;
}

std::uint64_t sum_network_bytes(const std::vector<NetworkTotals>& totals) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t sum = 0;
    auto add = [&](std::uint64_t now, std::uint64_t before) {
        const std::uint64_t delta = now > before ? now - before : 0;
        sum = delta > max - sum ? max : sum + delta;
    };
    for (const NetworkTotals& t : totals) {
        if (is_loopback_interface(t.name)) continue;
        add(t.received, t.previous_received);
        add(t.sent, t.previous_sent);
    }
    return sum;
}

bool fullscreen_supported(MonitorState& monitor) { return monitor.windows && monitor.windows->fullscreen_supported(); }

}  // namespace noctavo
