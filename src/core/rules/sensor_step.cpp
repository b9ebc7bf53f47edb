#include "core/rules/sensor_step.h"

#include "core/rules/catalogues.h"

namespace noctavo {

SensorReadings read_sensors(MonitorState& monitor, const Settings& settings, Clock& clock) {
    SensorReadings r;
    const LocalDateTime local = clock.local_now();  // one reading for weekday and minute

    if (settings.apps.enabled && monitor.processes) {
        monitor.processes->refresh();
        r.process_names = collect_process_names(monitor);
        r.running_apps = list_running_apps(monitor);
    }

    if (monitor.battery_source) {
        const BatteryReadings battery = battery_readings(monitor.battery_source->batteries());
        r.on_mains = battery.on_mains;
        r.charge = battery.charge;
    }

    r.weekday = local.weekday;
    r.minute_of_day = static_cast<std::uint16_t>(local.hour * 60 + local.minute);

    // Counters move every tick, whichever rules are on: the rate also feeds telemetry.
    if (monitor.network_source) refresh_network_totals(monitor.networks, monitor.network_source->read());
    const std::uint64_t now_ns = clock.monotonic_ns();
    const double elapsed =
        now_ns >= monitor.net_sampled_at_ns ? static_cast<double>(now_ns - monitor.net_sampled_at_ns) / 1e9 : 0.0;
    monitor.net_sampled_at_ns = now_ns;
    r.network_rate = network_rate(sum_network_bytes(monitor.networks), elapsed);

    r.fullscreen = monitor.windows && monitor.windows->fullscreen_active();

    if (settings.devices.enabled) r.volume_names = list_volume_names(monitor);
    return r;
}

}  // namespace noctavo
