#pragma once
// Batteries read from sysfs's power_supply class: the fallback when UPower is absent.
#include <string>

#include "core/ports/sensors.h"

namespace noctavo::platform {

class SysfsBattery final : public BatterySource {
public:
    explicit SysfsBattery(std::string sys_root = "/sys");
    // nullopt when the power_supply folder cannot be listed at all.
    std::optional<std::vector<BatteryInfo>> batteries() override;

private:
    std::string class_dir_;
};

}  // namespace noctavo::platform
