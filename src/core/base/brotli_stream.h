#pragma once

// Decompression of one brotli stream (RFC 7932) held in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace noctavo {

// The decompressed bytes, or nullopt when `data` is not exactly one complete, valid
// stream (truncated, corrupt, or followed by other bytes).
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data);

}  // namespace noctavo
