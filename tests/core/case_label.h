#pragma once

// Names a parameterized case by its input text in the test list. The list is read line
// by line and its names become test names, so a label stays on one line and uses only
// letters, digits and "+-.": a space shows as "_", any other byte as "%XX", and the
// empty text as "empty".

#include <cstdio>
#include <string>
#include <string_view>

namespace noctavo::testing {

inline std::string case_label(std::string_view text) {
    if (text.empty()) return "empty";
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || byte == '+' || byte == '-' || byte == '.';
        if (plain) {
            out += ch;
        } else if (byte == ' ') {
            out += '_';
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

}  // namespace noctavo::testing
