#include "core/rules/name_words.h"

#include "core/base/unicode.h"

namespace noctavo {

std::vector<std::string> name_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0, length = 0;
    auto flush = [&] {
        if (length > 0) words.push_back(to_lower_full(text.substr(start, length)));
        length = 0;
    };
    for_each_scalar(text, [&](char32_t c, std::size_t offset, std::size_t bytes) {
        // An ill-formed byte arrives as U+FFFD of one byte; a real U+FFFD is three bytes
        // long. Neither is a letter, so both end a word.
        if (is_alphanumeric(c)) {
            if (length == 0) start = offset;
            length = offset + bytes - start;
        } else {
            flush();
        }
    });
    flush();
    return words;
}

}  // namespace noctavo
