#pragma once

// Unicode text helpers over UTF-8 strings, backed by ICU so that no case or property
// table is kept by hand. Ill-formed UTF-8 never fails: such bytes are kept as they
// are by trimming and lower-casing, and count as neither white space, letter nor digit.

#include <cstddef>
#include <string>
#include <string_view>

namespace noctavo {

// The Unicode White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);
// The Alphabetic property.
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// The text without White_Space characters at either end.
std::string trim_white_space(std::string_view text);

// Full lower-case mapping with the root locale: one character may become several, and
// a capital sigma that ends a word becomes the final small sigma.
std::string to_lower_full(std::string_view text);

// The first `count` characters (Unicode scalar values) of a UTF-8 text; an ill-formed
// byte counts as one character.
std::string first_scalars(std::string_view text, std::size_t count);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Calls visit(code_point, byte_offset, byte_length) for each character in order; an
// ill-formed byte is reported as one character U+FFFD of length 1.
template <typename Visit>
void for_each_scalar(std::string_view text, Visit&& visit);

// Decodes the character at `offset`; sets `length` to its size in bytes. An ill-formed
// sequence gives U+FFFD with length 1.
char32_t decode_utf8_at(std::string_view text, std::size_t offset, std::size_t& length);

template <typename Visit>
void for_each_scalar(std::string_view text, Visit&& visit) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t length = 0;
        char32_t c = decode_utf8_at(text, offset, length);
        visit(c, offset, length);
        offset += length;
    }
}

}  // namespace noctavo
