#pragma once
// The two tray images, built into the program: 32x32 8-bit RGBA PNG files.
#include <cstdint>
#include <span>

namespace noctavo {

// A grey disc with a shut eye: nothing keeps the computer awake.
std::span<const std::uint8_t> idle_icon_png();
// An amber disc with an open eye: the keep-awake request is held.
std::span<const std::uint8_t> awake_icon_png();

}  // namespace noctavo
