#pragma once
// The application icon, built into the program: a 128x128 8-bit RGBA PNG file.
#include <cstdint>
#include <span>

namespace noctavo {

std::span<const std::uint8_t> app_icon_png();

}  // namespace noctavo
