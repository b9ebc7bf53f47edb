#include "core/rules/version_translations.h"

namespace noctavo {

std::vector<TranslationPair> version_translations(std::span<const std::uint8_t> value) {
    std::vector<TranslationPair> pairs;
    pairs.reserve(value.size() / 4);
    for (std::size_t i = 0; i + 4 <= value.size(); i += 4) {
        pairs.push_back({static_cast<std::uint16_t>(value[i] | (value[i + 1] << 8)),
                         static_cast<std::uint16_t>(value[i + 2] | (value[i + 3] << 8))});
    }
    return pairs;
}

}  // namespace noctavo
