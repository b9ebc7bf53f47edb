// Batteries through UPower, against python-dbusmock's upower template on a private
// system bus.
#include "platform/linux/upower_battery.h"

#include <gtest/gtest.h>

#include "core/rules/rules.h"
#include "support/private_buses.h"

namespace noctavo::platform {
namespace {

using test::Bus;
using test::PrivateBuses;
using test::wait_until;

constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kManager = "/org/freedesktop/UPower";

std::string mock(PrivateBuses& buses, const std::string& method, const std::vector<std::string>& args) {
    return buses.call(Bus::system, kUPower, kManager, std::string("org.freedesktop.DBus.Mock.") + method, args);
}

// One bus for the whole file: GIO keeps its first system-bus connection for good.
TEST(UPowerBattery, FollowsUPowerDevices) {
    PrivateBuses buses;
    EXPECT_EQ(UPowerBattery::connect(), nullptr) << "no UPower on the bus yet";

    buses.start_template(Bus::system, "upower", kUPower);
    mock(buses, "AddAC", {"mock_AC", "Mock AC"});
    mock(buses, "AddDischargingBattery", {"mock_BAT0", "Mock Battery", "30.0", "1200"});
    auto source = UPowerBattery::connect();
    ASSERT_NE(source, nullptr);

    auto batteries = source->batteries();
    ASSERT_TRUE(batteries.has_value());
    ASSERT_EQ(batteries->size(), 1u);  // the mains adapter is no battery
    EXPECT_TRUE((*batteries)[0].readable);
    EXPECT_DOUBLE_EQ((*batteries)[0].energy_wh, 30.0);
    EXPECT_DOUBLE_EQ((*batteries)[0].energy_full_wh, 100.0);
    EXPECT_EQ((*batteries)[0].state, BatteryState::discharging);
    EXPECT_EQ(battery_readings(batteries), (BatteryReadings{false, 30}));

    // Property changes reach the cached proxy through its change signals.
    mock(buses, "SetDeviceProperties",
         {"/org/freedesktop/UPower/devices/mock_BAT0", "{'State': <uint32 1>, 'Energy': <55.5>}"});
    EXPECT_TRUE(wait_until([&] { return battery_readings(source->batteries()) == BatteryReadings{true, 56}; }));

    // States beyond charging and discharging.
    mock(buses, "SetDeviceProperties", {"/org/freedesktop/UPower/devices/mock_BAT0", "{'State': <uint32 3>}"});
    EXPECT_TRUE(wait_until([&] { return source->batteries()->at(0).state == BatteryState::empty; }));
    mock(buses, "SetDeviceProperties", {"/org/freedesktop/UPower/devices/mock_BAT0", "{'State': <uint32 5>}"});
    EXPECT_TRUE(wait_until([&] { return source->batteries()->at(0).state == BatteryState::full; }));

    // Devices that come and go.
    mock(buses, "AddChargingBattery", {"mock_BAT1", "Second", "80.0", "600"});
    EXPECT_TRUE(wait_until([&] { return source->batteries()->size() == 2u; }));
    mock(buses, "RemoveDevice", {"/org/freedesktop/UPower/devices/mock_BAT0"});
    EXPECT_TRUE(wait_until([&] {
        const auto b = source->batteries();
        return b->size() == 1u && b->at(0).state == BatteryState::charging && b->at(0).energy_wh == 80.0;
    }));

    // A battery that does not power the computer (a peripheral) is left out.
    mock(buses, "SetDeviceProperties", {"/org/freedesktop/UPower/devices/mock_BAT1", "{'PowerSupply': <false>}"});
    EXPECT_TRUE(wait_until([&] { return source->batteries()->empty(); }));
}

}  // namespace
}  // namespace noctavo::platform
