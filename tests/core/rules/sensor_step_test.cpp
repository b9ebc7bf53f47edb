#include "core/rules/sensor_step.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_sensors.h"

namespace noctavo {
namespace {

// 2026-12-18 (a Friday) 23:30 UTC.
constexpr std::uint64_t kFriday2330 = 1'797'636'600'000;

struct Fixture {
    fake::FakeClock clock{kFriday2330};
    fake::FakeSensors fakes = make();
    fake::FakeProcessTable* processes = fakes.processes;
    fake::FakeWindows* windows = fakes.windows;
    fake::FakeNetwork* network = fakes.network;
    fake::FakeDisks* disks = fakes.disks;
    fake::FakeBattery* battery = fakes.battery;
    MonitorState monitor = monitor_state_new(std::move(fakes.set), clock);
    Settings settings;

    static fake::FakeSensors make() {
        auto f = fake::make_fake_sensors();
        f.network->totals = {{"lo", 1000, 1000}, {"eth0", 5000, 100}};
        return f;
    }
};

TEST(SensorStep, RulesOffTouchNeitherProcessesWindowsNorDisks) {
    Fixture f;
    f.processes->next = {{1, "editor", "/usr/bin/editor"}};
    f.windows->windows = {{1, ""}};
    f.disks->disks = {{"USB", "/media/usb", true}};
    const SensorReadings r = read_sensors(f.monitor, f.settings, f.clock);
    EXPECT_EQ(f.processes->refreshes, 0);
    EXPECT_EQ(f.windows->enumerations, 0);
    EXPECT_EQ(f.disks->reads, 0);
    EXPECT_TRUE(r.process_names.empty());
    EXPECT_TRUE(r.running_apps.empty());
    EXPECT_TRUE(r.volume_names.empty());
}

TEST(SensorStep, AppRuleOnReadsProcessesAndWindows) {
    Fixture f;
    f.settings.apps.enabled = true;
    f.processes->next = {{1, "Editor.exe", "/usr/bin/editor"}, {2, "daemon", std::nullopt}};
    f.windows->windows = {{1, ""}};
    const SensorReadings r = read_sensors(f.monitor, f.settings, f.clock);
    EXPECT_EQ(f.processes->refreshes, 1);
    EXPECT_EQ(r.process_names, (std::unordered_set<std::string>{"editor", "daemon"}));
    EXPECT_EQ(r.running_apps, (std::vector<AppEntry>{{"editor", "editor"}}));
}

TEST(SensorStep, DeviceRuleOnReadsVolumes) {
    Fixture f;
    f.settings.devices.enabled = true;
    f.disks->disks = {{"USB", "/media/usb", true}, {"Sys", "/", false}};
    EXPECT_EQ(read_sensors(f.monitor, f.settings, f.clock).volume_names, std::vector<std::string>{"USB"});
    EXPECT_EQ(f.disks->reads, 1);
}

TEST(SensorStep, LocalTimeGivesWeekdayAndMinute) {
    Fixture f;
    f.clock.set_utc_offset_minutes(60);  // Saturday 00:30 locally
    const SensorReadings r = read_sensors(f.monitor, f.settings, f.clock);
    EXPECT_EQ(r.weekday, 5);
    EXPECT_EQ(r.minute_of_day, 30);
}

TEST(SensorStep, NetworkRateOverElapsedTimeWithoutLoopback) {
    Fixture f;
    f.clock.advance(2000);
    f.network->totals = {{"lo", 900'000, 900'000}, {"eth0", 5000 + 600'000, 100 + 400'000}, {"wlan0", 10, 10}};
    SensorReadings r = read_sensors(f.monitor, f.settings, f.clock);
    EXPECT_EQ(r.network_rate, 500'000u);  // 1,000,000 bytes over 2 s; loopback and the new wlan0 add nothing

    // A total that went backwards (a reset interface) counts as no traffic.
    f.clock.advance(1000);
    f.network->totals = {{"eth0", 0, 0}, {"wlan0", 1010, 10}};
    r = read_sensors(f.monitor, f.settings, f.clock);
    EXPECT_EQ(r.network_rate, 1000u);
    EXPECT_EQ(f.network->reads, 3);  // once at creation, once per tick
}

TEST(SensorStep, NoElapsedTimeCountsAsOneMillisecond) {
    Fixture f;
    f.network->totals = {{"eth0", 5000 + 7, 100}};
    EXPECT_EQ(read_sensors(f.monitor, f.settings, f.clock).network_rate, 7000u);
}

TEST(SensorStep, BatteryAndFullScreenAreReadWhateverTheRules) {
    Fixture f;
    f.battery->result = std::vector<BatteryInfo>{{true, 15, 100, BatteryState::discharging}};
    f.windows->fullscreen = true;
    const SensorReadings r = read_sensors(f.monitor, f.settings, f.clock);
    EXPECT_EQ(r.on_mains, false);
    EXPECT_EQ(r.charge, 15);
    EXPECT_TRUE(r.fullscreen);
}

TEST(SensorStep, MissingSensorsReadAsNothing) {
    fake::FakeClock clock{kFriday2330};
    MonitorState monitor = monitor_state_new(SensorSet{}, clock);
    Settings s;
    s.apps.enabled = true;
    s.devices.enabled = true;
    const SensorReadings r = read_sensors(monitor, s, clock);
    EXPECT_FALSE(r.on_mains.has_value());
    EXPECT_FALSE(r.fullscreen);
    EXPECT_EQ(r.network_rate, 0u);
    EXPECT_TRUE(r.running_apps.empty());
    EXPECT_FALSE(fullscreen_supported(monitor));
}

TEST(LoopbackInterface, Table) {
    EXPECT_TRUE(is_loopback_interface("lo"));
    EXPECT_TRUE(is_loopback_interface("LO"));
    EXPECT_TRUE(is_loopback_interface("lo0"));
    EXPECT_TRUE(is_loopback_interface("lo0:1"));
    EXPECT_TRUE(is_loopback_interface("Loopback Pseudo-Interface 1"));
    EXPECT_FALSE(is_loopback_interface("lo1"));
    EXPECT_FALSE(is_loopback_interface("eth0"));
    EXPECT_FALSE(is_loopback_interface("wlo1"));
}

}  // namespace
}  // namespace noctavo
