#include "core/base/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace noctavo {

namespace {

// Decodes one character; returns a negative value for an ill-formed sequence and
// always advances `offset` by at least one byte.
UChar32 next_code_point(std::string_view text, std::size_t& offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto i = static_cast<int32_t>(offset);
    const auto length = static_cast<int32_t>(text.size());
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    offset = static_cast<std::size_t>(i);
    return c;
}

// An ill-formed sequence is one byte, as far as cutting goes.
std::size_t next_scalar_end(std::string_view text, std::size_t offset) {
    std::size_t end = offset;
    if (next_code_point(text, end) < 0) return offset + 1;
    return end;
}

}  // namespace

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; }

bool is_numeric(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

char32_t decode_utf8_at(std::string_view text, std::size_t offset, std::size_t& length) {
    std::size_t end = offset;
    const UChar32 c = next_code_point(text, end);
    if (c < 0) {
        length = 1;
        return U'\uFFFD';
    }
    length = end - offset;
    return static_cast<char32_t>(c);
}

std::string trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const UChar32 c = next_code_point(text, next);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
        begin = next;
    }
    // Walk forward once more to find the end of the last character that is not white
    // space; going backwards through UTF-8 would need a second decoder.
    std::size_t end = begin;
    std::size_t offset = begin;
    while (offset < text.size()) {
        std::size_t next = offset;
        const UChar32 c = next_code_point(text, next);
        if (c < 0) next = offset + 1;
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) end = next;
        offset = next;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string to_lower_full(std::string_view text) {
    // Plain ASCII, the usual case for names that get sorted, needs no case tables.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(text);
        for (char& ch : lower) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        return lower;
    }
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // "" is the root locale: no Turkish or Lithuanian special cases.
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                              status);
    if (U_FAILURE(status)) {
        // Only a text too long for ICU's 32-bit lengths gets here: lower the ASCII part.
        out.assign(text);
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return out;
}

std::string first_scalars(std::string_view text, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t n = 0; n < count && offset < text.size(); ++n) offset = next_scalar_end(text, offset);
    return std::string(text.substr(0, offset));
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_scalar(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (c == U'\uFFFD' && length == 1) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(offset, length));
        }
    });
    return out;
}

}  // namespace noctavo
