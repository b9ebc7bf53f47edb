#include "core/base/utf8_path.h"

#include <exception>

#include "core/base/unicode.h"

namespace noctavo {

std::filesystem::path path_from_utf8(std::string_view text) {
    try {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    } catch (const std::exception&) {
        // A system whose paths are not bytes refuses ill-formed UTF-8; such a path can only
        // name the file its replacement characters name.
        const std::string valid = to_valid_utf8(text);
        return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
    }
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace noctavo
