#pragma once
// The program's one way to tell the person at the terminal something: a line
// "Noctavo: <text>" on standard error.
#include <string>
#include <string_view>

namespace noctavo {

inline constexpr std::string_view kLogPrefix = "Noctavo: ";

// The text as one line that is safe to show on a terminal: much of what is said comes
// from outside (a damaged file's bytes, a server's answer), and a control character or a
// stray byte in it could move the cursor, clear the screen or end the line early. C0
// controls and DEL become "\xNN", C1 controls "\u00NN", and a byte that is not part of
// well-formed UTF-8 "\xNN"; everything else is kept as it is.
std::string printable_line(std::string_view text);

// Writes printable_line(text) in one piece and flushes it, so that lines from several
// threads do not interleave and nothing waits in a buffer when the process ends.
void log_line(std::string_view text);

}  // namespace noctavo
