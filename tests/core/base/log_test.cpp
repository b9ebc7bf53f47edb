// A log line is safe on a terminal whatever text it carries: control characters and stray
// bytes are shown as escapes, everything else as it is.
#include "core/base/log.h"

#include <gtest/gtest.h>

#include <string>

namespace noctavo {
namespace {

TEST(PrintableLine, EscapesControlsAndStrayBytesAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"could not save statistics: Is a directory (os error 21)",
         "could not save statistics: Is a directory (os error 21)"},
        {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
        {"two\nlines\r\tand a tab", "two\\x0alines\\x0d\\x09and a tab"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b csi", "c1 \\u009b csi"},                                               // U+009B, well formed
        {"stray \x9b byte", "stray \\x9b byte"},                                             // not UTF-8 at all
        {"cut \xe2\x9c", "cut \\xe2\\x9c"},                                                  // a character cut short
        {"caf\xc3\xa9 \xe2\x9c\x93 \xef\xbf\xbd", "caf\xc3\xa9 \xe2\x9c\x93 \xef\xbf\xbd"},  // é ✓ U+FFFD
        {"C:\\Users\\me\\stats.json", "C:\\Users\\me\\stats.json"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_line(c.text), c.shown) << c.shown;
}

TEST(LogLine, WritesOnePrefixedLine) {
    ::testing::internal::CaptureStderr();
    log_line("last read: '\x1b[31m'");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Noctavo: last read: '\\x1b[31m'\n");
}

}  // namespace
}  // namespace noctavo
