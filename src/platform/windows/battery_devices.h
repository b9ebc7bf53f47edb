#pragma once
// Batteries through the battery class driver's device IOCTLs, with GetSystemPowerStatus
// first: it tells a machine without a battery at once, and stands in for the devices
// where none of them can be read.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

// One battery from the raw bytes of its BATTERY_INFORMATION and BATTERY_STATUS answers
// (little-endian, as the driver writes them). Capacities are in mWh, or relative units
// when the battery says so (their ratio is what counts); an unknown or short answer is
// unreadable. The state follows the status flags: charging, else critical as empty,
// else discharging, else power on line as full, else unknown.
BatteryInfo decode_battery(std::span<const std::uint8_t> information, std::span<const std::uint8_t> status);

// The summary of GetSystemPowerStatus as one battery: nullopt when it reports no system
// battery or an unknown charge.
std::optional<BatteryInfo> battery_from_power_status(std::uint8_t ac_line_status, std::uint8_t battery_flag,
                                                     std::uint8_t life_percent);

class BatteryDevices final : public BatterySource {
public:
    std::optional<std::vector<BatteryInfo>> batteries() override;
};

}  // namespace noctavo::platform
