/*
 * Writes log messages to stderr, one line per call, after turning control characters and
 * undecodable bytes into visible hex escapes.
 */
#include "core/base/log.h"

#include <cstdio>
#include <string>

#include "core/base/unicode.h"

namespace noctavo {

namespace {

void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::string printable_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_scalar(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        // A real U+FFFD takes three bytes in UTF-8, so a length of 1 tells a bad byte from it; the
        // original byte is shown, for example \xff.
        if (c == U'\uFFFD' && length == 1) {
            append_hex(out, "\\x", static_cast<unsigned char>(text[offset]), 2);
        } else if (c < 0x20 || c == 0x7F) {
            append_hex(out, "\\x", static_cast<unsigned>(c), 2);
        } else if (c >= 0x80 && c <= 0x9F) {
            append_hex(out, "\\u", static_cast<unsigned>(c), 4);
        } else {
            out.append(text.substr(offset, length));
        }
    });
    return out;
}

void log_line(std::string_view text) {
    std::string line(kLogPrefix);
    line.append(printable_line(text));
    // Added after escaping, because printable_line would turn it into \x0a, as it does with line
    // breaks inside the text.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace noctavo
