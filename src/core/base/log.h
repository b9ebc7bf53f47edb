#pragma once
// The program's one way to tell the person at the terminal something: a line
// "Noctavo: <text>" on standard error.
#include <string_view>

namespace noctavo {

inline constexpr std::string_view kLogPrefix = "Noctavo: ";

// Writes the line in one piece and flushes it, so that lines from several threads do not
// interleave and nothing waits in a buffer when the process ends.
void log_line(std::string_view text);

}  // namespace noctavo
