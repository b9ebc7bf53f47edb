#pragma once
// A whole engine on fakes: the desktop services, the sensors, the keep-awake facility
// and a registered AppState whose files live in a private folder.
#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/app/app_state.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_sensors.h"
#include "platform/fake/keep_awake_fake.h"

namespace noctavo::test {

// 2026-03-05 12:00:00 UTC, a Thursday.
inline constexpr std::uint64_t kStartMs = 1'772'712'000'000;

class EngineRig {
public:
    // `facility` replaces the in-memory keep-awake facility (a real one, in system tests).
    explicit EngineRig(Settings settings = {}, std::shared_ptr<KeepAwakeFacility> facility = nullptr)
        : app(fakes.desktop()) {
        static std::atomic<int> counter{0};
        dir = std::filesystem::temp_directory_path() /
              ("noctavo-engine-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        fakes.clock->set(kStartMs);
        auto sensor_fakes = fake::make_fake_sensors();
        processes = sensor_fakes.processes;
        windows = sensor_fakes.windows;
        battery = sensor_fakes.battery;
        network = sensor_fakes.network;
        disks = sensor_fakes.disks;
        MonitorState monitor = monitor_state_new(std::move(sensor_fakes.set), *fakes.clock);
        SessionState session = make_session_state(facility ? std::move(facility) : keep_awake);
        (void)session_set_keep_display(session, settings.keepDisplay);
        app.manage(std::make_shared<AppState>(dir / "settings.json", std::move(settings), std::move(session),
                                              std::move(monitor), load_stats(dir / "stats.json")));
    }
    ~EngineRig() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    AppState& state() const { return app_state(app); }
    SessionSnapshot snapshot() const {
        return state().session.with([](SessionState& session) { return session_snapshot(session); });
    }
    Settings settings() const {
        return state().settings.with([](Settings& stored) { return stored; });
    }
    // One battery at `percent`, discharging or charging.
    void set_battery(std::uint8_t percent, bool discharging) const {
        auto monitor = state().monitor.lock();  // the fakes are read under this lock
        BatteryInfo info;
        info.readable = true;
        info.energy_wh = percent;
        info.energy_full_wh = 100;
        info.state = discharging ? BatteryState::discharging : BatteryState::charging;
        battery->result = std::vector<BatteryInfo>{info};
    }
    std::size_t count(std::string_view event) const { return fakes.events->events_named(event).size(); }

    std::filesystem::path dir;
    fake::FakeDesktop fakes;
    std::shared_ptr<fake::FakeKeepAwake> keep_awake = std::make_shared<fake::FakeKeepAwake>();
    fake::FakeProcessTable* processes = nullptr;
    fake::FakeWindows* windows = nullptr;
    fake::FakeBattery* battery = nullptr;
    fake::FakeNetwork* network = nullptr;
    fake::FakeDisks* disks = nullptr;
    AppHandle app;
};

inline Settings schedule_all_day() {
    Settings s;
    s.schedule.enabled = true;
    s.schedule.days = {true, true, true, true, true, true, true};
    s.schedule.startMin = 0;
    s.schedule.endMin = 0;
    return s;
}

}  // namespace noctavo::test
