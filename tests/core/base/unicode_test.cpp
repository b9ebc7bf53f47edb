#include "core/base/unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "core/case_label.h"

namespace noctavo {
namespace {

struct TrimCase {
    std::string input;
    std::string expected;
};
// The input names the case in the test list.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << ::noctavo::testing::case_label(c.input); }

class TrimWhiteSpace : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimWhiteSpace, RemovesOnlyWhiteSpaceAtTheEnds) {
    EXPECT_EQ(trim_white_space(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimWhiteSpace,
    ::testing::Values(TrimCase{"", ""}, TrimCase{"   ", ""}, TrimCase{" a b ", "a b"},
                      TrimCase{"\t\n\v\f\r x \r\n", "x"},
                      // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
                      TrimCase{"\u0085\u00A0\u1680\u2000x\u200A\u2028\u2029\u202F\u205F\u3000", "x"},
                      // U+200B (zero width space) and U+FEFF are not White_Space.
                      TrimCase{"\u200Bx\uFEFF", "\u200Bx\uFEFF"},
                      // Ill-formed bytes are kept, white space beyond them is removed.
                      TrimCase{" \xFF x \xC3 ", "\xFF x \xC3"}));

TEST(ToLowerFull, MapsFullyWithTheRootLocale) {
    EXPECT_EQ(to_lower_full("ABC Déjà ÉTÉ"), "abc déjà été");
    // Capital I with dot above becomes i followed by a combining dot (full mapping).
    EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");
    // Root locale: a plain capital I is an ordinary i, not the Turkish dotless one.
    EXPECT_EQ(to_lower_full("I"), "i");
}

TEST(ToLowerFull, FinalSigmaAtTheEndOfAWord) {
    EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "οδος");
    EXPECT_EQ(to_lower_full("ΟΔΟΣ ΣΑ"), "οδος σα");
    EXPECT_EQ(to_lower_full("Σ"), "σ");
}

TEST(ToLowerFull, KeepsIllFormedBytes) {
    EXPECT_EQ(to_lower_full("A\xFF"
                            "B"),
              "a\xFF"
              "b");
}

TEST(UnicodeClasses, AlphabeticAndNumeric) {
    EXPECT_TRUE(is_alphabetic(U'a'));
    EXPECT_TRUE(is_alphabetic(U'é'));
    EXPECT_TRUE(is_alphabetic(U'日'));
    EXPECT_FALSE(is_alphabetic(U'-'));
    EXPECT_FALSE(is_alphabetic(U'7'));
    EXPECT_TRUE(is_numeric(U'7'));
    EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three
    EXPECT_TRUE(is_numeric(U'\u00BD'));  // one half (No)
    EXPECT_TRUE(is_numeric(U'\u2167'));  // Roman numeral eight (Nl)
    EXPECT_FALSE(is_numeric(U'x'));
    EXPECT_FALSE(is_alphanumeric(U' '));
    EXPECT_TRUE(is_white_space(U'\u3000'));
    EXPECT_FALSE(is_white_space(U'\u200B'));
}

TEST(Scalars, CutByCharacterNotByte) {
    EXPECT_EQ(first_scalars("aé日😀x", 4), "aé日😀");
    EXPECT_EQ(first_scalars("ab", 5), "ab");
    EXPECT_EQ(first_scalars("\xFF\xFFx", 1), "\xFF");
    EXPECT_EQ(first_scalars("\xFF\xFFx", 2), "\xFF\xFF");
}

TEST(Scalars, ReplacesIllFormedSequences) {
    EXPECT_EQ(to_valid_utf8("a\xFF"
                            "b\xEF\xBF\xBD"),
              "a\uFFFD"
              "b\uFFFD");
    std::u32string seen;
    for_each_scalar("aé\xC3", [&](char32_t c, std::size_t, std::size_t) { seen.push_back(c); });
    EXPECT_EQ(seen, U"aé\uFFFD");
}

}  // namespace
}  // namespace noctavo
