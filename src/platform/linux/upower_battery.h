#pragma once
// Batteries as UPower reports them over the system bus. The device proxies cache their
// properties and follow UPower's change signals, so a reading costs no round trip.
#include <memory>

#include "core/ports/sensors.h"

namespace noctavo::platform {

class UPowerBattery final : public BatterySource {
public:
    // nullptr when UPower does not answer on the system bus.
    static std::unique_ptr<UPowerBattery> connect();
    ~UPowerBattery() override;

    std::optional<std::vector<BatteryInfo>> batteries() override;

    struct Impl;

private:
    explicit UPowerBattery(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace noctavo::platform
