#include "core/app/app_icon.h"

#include <cstddef>

namespace noctavo {

// Defined in the source generated from icons/128x128.png.
extern const std::uint8_t app_icon_png_bytes[];
extern const std::size_t app_icon_png_bytes_size;

std::span<const std::uint8_t> app_icon_png() { return {app_icon_png_bytes, app_icon_png_bytes_size}; }

}  // namespace noctavo
