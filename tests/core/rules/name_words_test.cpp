#include "core/rules/name_words.h"

#include <gtest/gtest.h>

namespace noctavo {
namespace {

using Words = std::vector<std::string>;

TEST(NameWords, Table) {
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {"Visual Studio Code", {"visual", "studio", "code"}},
        {"Photo-Editor 2.0", {"photo", "editor", "2", "0"}},
        {"  --  ", {}},
        {"", {}},
        {"a a A", {"a", "a", "a"}},
        {"Ünïcödé_Wörds", {"ünïcödé", "wörds"}},
        {"ΟΔΟΣ", {"οδος"}},                      // full lower-casing, final sigma at the end
        {"日本語テキスト", {"日本語テキスト"}},  // letters without case stay one word
        {"Ⅻ²", {"ⅻ²"}},                          // letter numbers and other numbers count as digits
        {"tab\tnew\nline", {"tab", "new", "line"}},
        {"bad\xff"
         "byte",
         {"bad", "byte"}},
    };
    for (const auto& c : cases) EXPECT_EQ(name_words(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace noctavo
