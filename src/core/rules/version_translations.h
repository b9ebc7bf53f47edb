#pragma once
// The language versions listed in an executable's version resource (its translation
// value), which decide in which order its descriptions are tried.
#include <cstdint>
#include <span>
#include <vector>

namespace noctavo {

struct TranslationPair {
    std::uint16_t language = 0;
    std::uint16_t code_page = 0;
    bool operator==(const TranslationPair&) const = default;
};

// US English with the Unicode code page: tried after the listed ones.
inline constexpr TranslationPair default_translation{0x0409, 0x04B0};

// The pairs in stored order: consecutive little-endian 16-bit units, language first;
// bytes after the last whole group of four are ignored.
std::vector<TranslationPair> version_translations(std::span<const std::uint8_t> value);

}  // namespace noctavo
