#include "core/tray/tray_icons.h"

#include <cstddef>

namespace noctavo {

// Defined in the sources generated from icons/*.png.
extern const std::uint8_t tray_icon_idle_png[];
extern const std::size_t tray_icon_idle_png_size;
extern const std::uint8_t tray_icon_awake_png[];
extern const std::size_t tray_icon_awake_png_size;

std::span<const std::uint8_t> idle_icon_png() { return {tray_icon_idle_png, tray_icon_idle_png_size}; }
std::span<const std::uint8_t> awake_icon_png() { return {tray_icon_awake_png, tray_icon_awake_png_size}; }

}  // namespace noctavo
