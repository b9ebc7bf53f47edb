#pragma once
// The live readings that every tick pushes to the page.
#include <cstdint>
#include <optional>

namespace noctavo {

struct Telemetry {
    std::uint64_t netBytesPerSec = 0;        // all non-loopback interfaces, in plus out
    std::optional<bool> onAc;                // unknown without a usable battery reading
    std::optional<std::uint8_t> batteryPct;  // 0..100; known exactly when onAc is
    bool operator==(const Telemetry&) const = default;
};

}  // namespace noctavo
