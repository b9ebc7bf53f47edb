// engine_tick on fake sensors with every rule on and a timed manual session running
// (so each tick also rewrites the countdown tooltip), against the sensor step alone on
// the same fakes. The difference of the medians is the engine's own work per tick.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/app/app_state.h"
#include "core/app/engine.h"
#include "core/app/session_actions.h"
#include "core/rules/rules.h"
#include "core/rules/sensor_step.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_sensors.h"
#include "platform/fake/keep_awake_fake.h"

using namespace noctavo;
using Stopwatch = std::chrono::steady_clock;

namespace {

constexpr int kWarmup = 200;
constexpr int kSamples = 5000;

Settings every_rule_on() {
    Settings s;
    s.schedule.enabled = true;
    s.schedule.days = {true, true, true, true, true, true, true};
    s.schedule.startMin = 0;
    s.schedule.endMin = 0;
    s.apps.enabled = true;
    for (int i = 0; i < 10; ++i) s.apps.entries.push_back({"Program " + std::to_string(i), "prog" + std::to_string(i)});
    s.network.enabled = true;
    s.fullscreen.enabled = true;
    s.devices.enabled = true;
    s.devices.names = {"BACKUP", "PHOTOS", "MUSIC"};
    s.warnMin = 5;
    s.lastMinutes = 1440;
    return s;
}

double median_us(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile_us(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("noctavo-bench-tick-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);

    fake::FakeDesktop fakes;
    fakes.clock->set(1'772'712'000'000);
    auto sensors = fake::make_fake_sensors();
    for (std::uint32_t pid = 1; pid <= 300; ++pid) {
        sensors.processes->next.push_back(
            {pid, "process-" + std::to_string(pid % 120) + ".bin", "/usr/bin/p" + std::to_string(pid)});
    }
    for (std::uint32_t pid = 1; pid <= 20; ++pid)
        sensors.windows->windows.push_back({pid, "Class" + std::to_string(pid)});
    BatteryInfo battery;
    battery.readable = true;
    battery.energy_wh = 47;
    battery.energy_full_wh = 100;
    battery.state = BatteryState::charging;
    sensors.battery->result = std::vector<BatteryInfo>{battery};
    sensors.network->totals = {{"lo", 1000, 1000}, {"eth0", 5000, 4000}, {"wlan0", 100, 100}};
    sensors.disks->disks = {{"BACKUP", "/media/u/BACKUP", true}, {"", "/", false}};
    auto* network = sensors.network;

    const Settings settings = every_rule_on();
    auto keep_awake = std::make_shared<fake::FakeKeepAwake>();
    MonitorState monitor = monitor_state_new(std::move(sensors.set), *fakes.clock);
    AppHandle app(fakes.desktop());
    app.manage(std::make_shared<AppState>(dir / "settings.json", settings, make_session_state(keep_awake),
                                          std::move(monitor), load_stats(dir / "stats.json")));
    if (!start_session(app, 1440)) {
        std::fputs("bench_tick: could not start a session\n", stderr);
        return 1;
    }

    auto step = [&](std::uint64_t i) {
        fakes.clock->advance(2000);
        network->totals[1].received += 1000 * (i % 7);
    };

    // Each round reads the sensors and evaluates the rules once on their own, then runs
    // a whole tick on the same state; the tick's time minus the two parts, taken in the
    // same round, is the engine's own work. Medians are robust to the odd slow round
    // (a stats.json write once a minute of fake time, a busy machine).
    std::vector<double> tick_us, sensor_us, rule_us, own_us, own_beyond_rules_us;
    std::optional<std::uint64_t> net_last_busy_ms;
    for (int i = 0; i < kWarmup + kSamples; ++i) {
        step(static_cast<std::uint64_t>(i));
        const auto t0 = Stopwatch::now();
        SensorReadings readings;
        {
            auto locked = app_state(app).monitor.lock();
            readings = read_sensors(*locked, settings, *fakes.clock);
        }
        const auto t1 = Stopwatch::now();
        const AutoStatus status = evaluate_rules(settings, readings, fakes.clock->now_ms(), net_last_busy_ms);
        const auto t2 = Stopwatch::now();
        engine_tick(app);
        const auto t3 = Stopwatch::now();
        (void)status;
        if (i < kWarmup) continue;
        const auto us = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
        sensor_us.push_back(us(t1 - t0));
        rule_us.push_back(us(t2 - t1));
        tick_us.push_back(us(t3 - t2));
        own_us.push_back(us(t3 - t2) - us(t1 - t0));
        own_beyond_rules_us.push_back(us(t3 - t2) - us(t2 - t0));
    }

    std::printf("engine_tick, every rule on, 300 fake processes, 20 windows: median %.2f us (p90 %.2f)\n",
                median_us(tick_us), percentile_us(tick_us, 0.9));
    std::printf("  sensor step alone: median %.2f us; rule step alone (10 app entries): median %.2f us\n",
                median_us(sensor_us), median_us(rule_us));
    std::printf("engine's own work per tick beyond the sensors: median %.2f us (target <= 20 us)\n", median_us(own_us));
    std::printf("  of it, everything but the rule step: median %.2f us\n", median_us(own_beyond_rules_us));
    std::printf("events emitted: %zu\n", fakes.events->events().size());

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
