// The command-line grammar: verbs in any case, options skipped anywhere, durations as
// sums of terms, and every malformed form giving no action rather than a guess.
#include "core/commands/cli_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using noctavo::CliAction;
using noctavo::has_hidden_flag;
using noctavo::parse_cli_args;
using Kind = CliAction::Kind;

namespace {

std::vector<std::string> argv_of(std::vector<std::string> words) {
    words.insert(words.begin(), "/usr/bin/noctavo");
    return words;
}

std::optional<CliAction> activate(std::optional<std::uint32_t> minutes) { return CliAction{Kind::activate, minutes}; }

struct DurationCase {
    std::string word;
    std::optional<CliAction> expected;
};

class OnWithDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(OnWithDuration, GivesTheExpectedAction) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_cli_args(argv_of({"on", c.word})), c.expected) << "duration word [" << c.word << "]";
}

const std::optional<CliAction> none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, OnWithDuration,
    ::testing::Values(
        DurationCase{"0", activate({})}, DurationCase{"inf", activate({})}, DurationCase{"INF", activate({})},
        DurationCase{"Forever", activate({})}, DurationCase{"nolimit", activate({})},
        DurationCase{"infinite", activate({})}, DurationCase{" inf\t", activate({})},
        DurationCase{"\xE2\x80\x83"
                     "45\xC2\xA0",
                     activate(45)},  // em space and no-break space trimmed
        DurationCase{"90", activate(90)}, DurationCase{"1h30m", activate(90)}, DurationCase{"1h30", activate(90)},
        DurationCase{"30m1h", activate(90)}, DurationCase{"1h30min", activate(90)}, DurationCase{"1H30M", activate(90)},
        DurationCase{"2h", activate(120)}, DurationCase{"24h", activate(1440)}, DurationCase{"1h1h", activate(120)},
        DurationCase{"15mn", activate(15)}, DurationCase{"15mi", activate(15)}, DurationCase{"15minn", activate(15)},
        DurationCase{"15mnini", activate(15)}, DurationCase{"05", activate(5)}, DurationCase{"1440", activate(1440)},
        DurationCase{"1", activate(1)}, DurationCase{"00", none}, DurationCase{"0m", none}, DurationCase{"0h", none},
        DurationCase{"24h1", none}, DurationCase{"2000", none}, DurationCase{"1441", none}, DurationCase{"", none},
        DurationCase{"   ", none}, DurationCase{"1.5h", none}, DurationCase{"-5", none}, DurationCase{"+5", none},
        DurationCase{"5s", none}, DurationCase{"5minutes", none}, DurationCase{"h", none}, DurationCase{"m", none},
        DurationCase{"1hm", none}, DurationCase{"1 h", none}, DurationCase{"30 ", activate(30)},
        // Values past 32 bits fail instead of wrapping round into the valid range.
        DurationCase{"4294967296", none}, DurationCase{"4294967297", none}, DurationCase{"71582789h", none},
        DurationCase{"4294967295m1", none}, DurationCase{"99999999999999999999", none}));

TEST(ParseCliArgs, NoWordsGiveNoAction) {
    EXPECT_EQ(parse_cli_args({}), none);
    EXPECT_EQ(parse_cli_args({"noctavo"}), none);
    EXPECT_EQ(parse_cli_args(argv_of({"--hidden"})), none);
    EXPECT_EQ(parse_cli_args(argv_of({"--hidden", "--", "--x"})), none);
}

TEST(ParseCliArgs, ProgramPathIsNeverAVerb) {
    EXPECT_EQ(parse_cli_args({"on"}), none);
    EXPECT_EQ(parse_cli_args({"off", "--hidden"}), none);
}

TEST(ParseCliArgs, VerbsInAnyLetterCase) {
    EXPECT_EQ(parse_cli_args(argv_of({"on"})), activate({}));
    EXPECT_EQ(parse_cli_args(argv_of({"START"})), activate({}));
    EXPECT_EQ(parse_cli_args(argv_of({"Activate"})), activate({}));
    EXPECT_EQ(parse_cli_args(argv_of({"ON", "45"})), activate(45));
    for (const char* verb : {"off", "Stop", "DEACTIVATE"}) {
        EXPECT_EQ(parse_cli_args(argv_of({verb})), (CliAction{Kind::deactivate, {}})) << verb;
    }
    EXPECT_EQ(parse_cli_args(argv_of({"TOGGLE"})), (CliAction{Kind::toggle, {}}));
}

TEST(ParseCliArgs, OptionsAreSkippedWhereverTheyStand) {
    EXPECT_EQ(parse_cli_args(argv_of({"--hidden", "on"})), activate({}));
    EXPECT_EQ(parse_cli_args(argv_of({"on", "--silent", "30"})), activate(30));
    EXPECT_EQ(parse_cli_args(argv_of({"--HIDDEN", "on", "--", "1h"})), activate(60));
    EXPECT_EQ(parse_cli_args(argv_of({"on", "30", "--hidden", "junk"})), activate(30));
}

TEST(ParseCliArgs, TheFirstWordDecides) {
    EXPECT_EQ(parse_cli_args(argv_of({"foo", "on"})), none);
    EXPECT_EQ(parse_cli_args(argv_of({"-x", "on"})), none);
    EXPECT_EQ(parse_cli_args(argv_of({"-", "on"})), none);
    EXPECT_EQ(parse_cli_args(argv_of({"", "on"})), none);
    EXPECT_EQ(parse_cli_args(argv_of({"onn"})), none);
}

TEST(ParseCliArgs, OnlyActivateReadsADuration) {
    EXPECT_EQ(parse_cli_args(argv_of({"toggle", "30"})), (CliAction{Kind::toggle, {}}));
    EXPECT_EQ(parse_cli_args(argv_of({"off", "banana"})), (CliAction{Kind::deactivate, {}}));
}

TEST(ParseCliArgs, ABadDurationDropsTheVerb) {
    EXPECT_EQ(parse_cli_args(argv_of({"on", "2000", "--hidden"})), none);
    EXPECT_EQ(parse_cli_args(argv_of({"on", ""})), none);
    EXPECT_EQ(parse_cli_args(argv_of({"on", "soon", "30"})), none);
}

TEST(HasHiddenFlag, OnlyTheExactSpelling) {
    EXPECT_TRUE(has_hidden_flag(argv_of({"--hidden"})));
    EXPECT_TRUE(has_hidden_flag(argv_of({"on", "2000", "--hidden"})));
    EXPECT_TRUE(has_hidden_flag({"--hidden"}));  // the program path counts too
    EXPECT_FALSE(has_hidden_flag(argv_of({"--HIDDEN"})));
    EXPECT_FALSE(has_hidden_flag(argv_of({"--hidden=1", "-hidden", " --hidden"})));
    EXPECT_FALSE(has_hidden_flag({}));
}

}  // namespace
