// Argument typing of the page's commands: what each reader accepts, and the exact
// refusal texts that reach the page.
#include "core/commands/command_args.h"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace noctavo;

namespace {

struct U32Case {
    std::string args;  // the argument object as the page sends it
    std::optional<std::uint32_t> value;
    std::string error;  // the text after "invalid args `minutes` for command `extend_session`: "
};

class ReadU32 : public ::testing::TestWithParam<U32Case> {};

TEST_P(ReadU32, AcceptsOnlyWholeNumbersInRange) {
    const auto& c = GetParam();
    const auto result = read_u32_arg(json::parse(c.args), "extend_session", "minutes");
    if (c.value) {
        ASSERT_TRUE(result.ok()) << c.args << ": " << result.error();
        EXPECT_EQ(*result, *c.value);
    } else {
        ASSERT_FALSE(result.ok()) << c.args;
        EXPECT_EQ(result.error(), "invalid args `minutes` for command `extend_session`: " + c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadU32,
    ::testing::Values(U32Case{R"({"minutes":30})", 30, ""}, U32Case{R"({"minutes":0})", 0u, ""},
                      U32Case{R"({"minutes":4294967295})", 4294967295u, ""}, U32Case{R"({"minutes":-0})", 0u, ""},
                      U32Case{R"({"minutes":30,"other":"x"})", 30, ""},
                      U32Case{R"({})", {}, "command extend_session missing required key minutes"},
                      U32Case{R"({"Minutes":30})", {}, "command extend_session missing required key minutes"},
                      U32Case{R"({"minutes":4294967296})", {}, "invalid value: integer `4294967296`, expected u32"},
                      U32Case{R"({"minutes":-5})", {}, "invalid value: integer `-5`, expected u32"},
                      U32Case{R"({"minutes":30.5})", {}, "invalid type: floating point `30.5`, expected u32"},
                      U32Case{R"({"minutes":30.0})", {}, "invalid type: floating point `30.0`, expected u32"},
                      U32Case{R"({"minutes":3e1})", {}, "invalid type: floating point `30.0`, expected u32"},
                      U32Case{R"({"minutes":"30"})", {}, "invalid type: string \"30\", expected u32"},
                      U32Case{R"({"minutes":null})", {}, "invalid type: null, expected u32"},
                      U32Case{R"({"minutes":true})", {}, "invalid type: boolean `true`, expected u32"},
                      U32Case{R"({"minutes":[30]})", {}, "invalid type: sequence, expected u32"},
                      U32Case{R"({"minutes":{"v":30}})", {}, "invalid type: map, expected u32"}));

TEST(ReadOptionalU32, MissingAndNullMeanNoValue) {
    EXPECT_EQ(*read_optional_u32_arg(json::object(), "activate", "minutes"), std::nullopt);
    EXPECT_EQ(*read_optional_u32_arg(json::parse(R"({"minutes":null})"), "activate", "minutes"), std::nullopt);
    EXPECT_EQ(*read_optional_u32_arg(json::parse(R"({"minutes":1441})"), "activate", "minutes"), 1441u);
}

TEST(ReadOptionalU32, OtherwiseTypedAsU32) {
    for (const char* bad : {R"({"minutes":-5})", R"({"minutes":30.5})", R"({"minutes":"30"})"}) {
        const auto result = read_optional_u32_arg(json::parse(bad), "activate", "minutes");
        ASSERT_FALSE(result.ok()) << bad;
        EXPECT_EQ(result.error().rfind("invalid args `minutes` for command `activate`: ", 0), 0u) << result.error();
    }
}

TEST(ReadU64, TakesTheWholeUnsignedRange) {
    EXPECT_EQ(*read_u64_arg(json::parse(R"({"days":18446744073709551615})"), "get_stats", "days"),
              18446744073709551615ull);
    EXPECT_EQ(*read_u64_arg(json::parse(R"({"days":7})"), "get_stats", "days"), 7u);
    EXPECT_EQ(read_u64_arg(json::parse(R"({"days":-1})"), "get_stats", "days").error(),
              "invalid args `days` for command `get_stats`: invalid value: integer `-1`, expected u64");
    EXPECT_EQ(read_u64_arg(json::object(), "get_stats", "days").error(),
              "invalid args `days` for command `get_stats`: command get_stats missing required key days");
    EXPECT_FALSE(read_u64_arg(json::parse(R"({"days":18446744073709551616})"), "get_stats", "days").ok());
    EXPECT_FALSE(read_u64_arg(json::parse(R"({"days":7.0})"), "get_stats", "days").ok());
}

TEST(ReadBool, OnlyTrueOrFalse) {
    EXPECT_TRUE(*read_bool_arg(json::parse(R"({"on":true})"), "set_autostart", "on"));
    EXPECT_FALSE(*read_bool_arg(json::parse(R"({"on":false})"), "set_autostart", "on"));
    EXPECT_EQ(read_bool_arg(json::parse(R"({"on":1})"), "set_autostart", "on").error(),
              "invalid args `on` for command `set_autostart`: invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_bool_arg(json::parse(R"({"on":"true"})"), "set_autostart", "on").error(),
              "invalid args `on` for command `set_autostart`: invalid type: string \"true\", expected a boolean");
    EXPECT_EQ(read_bool_arg(json::object(), "set_autostart", "on").error(),
              "invalid args `on` for command `set_autostart`: command set_autostart missing required key on");
}

}  // namespace
