#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "core/records/settings_json.h"
#include "core/settings_print.h"

namespace noctavo {
namespace {

// A text that fails, and a piece its error text must hold.
struct Refused {
    std::string name;
    std::string text;
    std::string error;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class ParseSettingsRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ParseSettingsRefuses, WithAClearError) {
    const Result<Settings> result = parse_settings(GetParam().text);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(GetParam().error), std::string::npos) << result.error();
}

std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettingsRefuses,
    ::testing::Values(
        Refused{"empty", "", "unexpected end of input"}, Refused{"only_white_space", " \n", "unexpected end of input"},
        Refused{"byte_order_mark", "\xEF\xBB\xBF{}", "byte order mark at line 1 column 1"},
        Refused{"second_object", "{} {}", "trailing characters at line 1 column 4"},
        Refused{"trailing_text", "{}\n x", "trailing characters at line 2 column 2"},
        Refused{"not_json", "warnMin = 5", "parse error at line 1, column 1"},
        Refused{"trailing_comma", "{\"warnMin\": 5,}", "parse error"},
        Refused{"form_feed_is_not_white_space", "\f{}", "parse error"},
        Refused{"number_root", "5", "invalid type: integer `5`, expected struct Settings"},
        Refused{"battery_floor_300", R"({"power": {"batteryFloor": 300}})",
                "invalid value: integer `300`, expected u8"},
        Refused{"start_min_70000", R"({"schedule": {"startMin": 70000}})",
                "invalid value: integer `70000`, expected u16"},
        Refused{"warn_min_fraction", R"({"warnMin": 5.0})", "invalid type: floating point `5.0`, expected u32"},
        Refused{"warn_min_exponent", R"({"warnMin": 1e3})", "invalid type: floating point `1e3`, expected u32"},
        Refused{"warn_min_negative", R"({"warnMin": -1})", "invalid value: integer `-1`, expected u32"},
        Refused{"warn_min_string", R"({"warnMin": "5"})", "invalid type: string \"5\", expected u32"},
        Refused{"warn_min_above_32_bits", R"({"warnMin": 4294967296})", "expected u32"},
        Refused{"warn_min_above_64_bits", R"({"warnMin": 18446744073709551616})",
                "invalid value: integer `18446744073709551616`, expected u32"},
        Refused{"keep_display_null", R"({"keepDisplay": null})", "invalid type: null, expected a boolean"},
        Refused{"keep_display_number", R"({"keepDisplay": 1})", "expected a boolean"},
        Refused{"days_six", R"({"schedule": {"days": [true, true, true, true, true, true]}})",
                "invalid length 6, expected an array of length 7"},
        Refused{"days_eight", R"({"schedule": {"days": [true,true,true,true,true,true,true,false]}})",
                "trailing characters"},
        Refused{"days_not_bool", R"({"schedule": {"days": [1,1,1,1,1,0,0]}})", "expected a boolean"},
        Refused{"on_finish_capital", R"({"onFinish": "Sleep"})", "unknown variant `Sleep`, expected `none` or `sleep`"},
        Refused{"on_finish_object_unknown", R"({"onFinish": {"hibernate": null}})", "unknown variant `hibernate`"},
        Refused{"on_finish_object_value", R"({"onFinish": {"sleep": 1}})", "invalid type"},
        Refused{"on_finish_object_two", R"({"onFinish": {"sleep": null, "none": null}})", "invalid type"},
        Refused{"on_finish_object_empty", R"({"onFinish": {}})", "invalid type"},
        Refused{"on_finish_number", R"({"onFinish": 1})", "invalid type"},
        Refused{"entry_without_process", R"({"apps": {"entries": [{"name": "Zoom"}]}})",
                "data did not match any variant of untagged enum AppEntryRepr at line 1 column"},
        Refused{"entry_process_number", R"({"apps": {"entries": [{"name": "Zoom", "process": 1}]}})",
                "data did not match any variant of untagged enum AppEntryRepr"},
        Refused{"entry_name_twice", R"({"apps": {"entries": [{"name": "a", "name": "b", "process": "c"}]}})",
                "data did not match any variant of untagged enum AppEntryRepr"},
        Refused{"entry_array", R"({"apps": {"entries": [["Zoom", "zoom"]]}})",
                "data did not match any variant of untagged enum AppEntryRepr"},
        Refused{"entries_null", R"({"apps": {"entries": null}})", "invalid type: null, expected a sequence"},
        Refused{"names_holding_number", R"({"devices": {"names": [1]}})", "expected a string"},
        Refused{"schedule_string", R"({"schedule": "weekdays"})", "expected struct Schedule"},
        Refused{"profile_number", R"({"profiles": [1]})", "expected struct Profile"},
        Refused{"hotkey_bool", R"({"hotkey": true})", "expected struct Hotkey"},
        Refused{"power_number", R"({"power": 1})", "expected struct PowerRules"},
        Refused{"network_null", R"({"network": null})", "expected struct NetworkRule"},
        Refused{"fullscreen_string", R"({"fullscreen": "on"})", "expected struct FullscreenRule"},
        Refused{"devices_array_of_three", R"({"devices": [true, [], 1]})", "trailing characters"},
        Refused{"apps_number", R"({"apps": 2})", "expected struct AppRule"},
        Refused{"array_form_fifteen", "[true,false,{},{},{},{},{},{},null,5,\"none\",{},[],null,1]",
                "trailing characters at line 1 column 56"},
        Refused{"duplicate_key", R"({"warnMin": 5, "warnMin": 6})", "duplicate field `warnMin`"},
        Refused{"duplicate_nested_key", R"({"hotkey": {"enabled": true, "enabled": true}})",
                "duplicate field `enabled`"},
        Refused{"control_character_in_string", "{\"activeProfile\": \"a\tb\"}", "parse error"},
        Refused{"ill_formed_utf8", "{\"activeProfile\": \"\xC3\x28\"}", "parse error"},
        Refused{"deep_array_root", nested_arrays(100000), "invalid type: sequence, expected a boolean"},
        Refused{"unclosed_deep_root", std::string(100000, '['), "unexpected end of input"},
        // 127 levels are readable; the 128th is not, wherever the reader descends.
        Refused{"nesting_128_inside_an_entry",
                "{\"apps\":{\"entries\":[{\"name\":\"a\",\"process\":\"b\",\"x\":" + nested_arrays(124) + "}]}}",
                "recursion limit exceeded"}));

TEST(ParseSettings, EveryCutOfAFileFailsCleanly) {
    Settings s;
    s.apps.entries = {{"OBS \"Studio\"", "obs64"}};
    s.profiles.resize(2);
    s.profiles[0].name = "Wörk";
    s.activeProfile = "Wörk";
    const std::string text = settings_to_json(s);
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(parse_settings(text.substr(0, length)).ok()) << length;
    }
    EXPECT_EQ(parse_settings(text).value(), s);
}

TEST(ParseSettings, ErrorsNameLineAndColumn) {
    const Result<Settings> result = parse_settings("{\n  \"warnMin\": \"5\"\n}");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "invalid type: string \"5\", expected u32 at line 2 column 16");
}

TEST(ParseSettings, EmptyObjectArrayAndFullDefaultsReadAsDefaults) {
    for (const std::string text : {"{}", "[]", " \t\r\n{} \n", "[]\r\n"}) {
        const Result<Settings> result = parse_settings(text);
        ASSERT_TRUE(result.ok()) << text << ": " << result.error();
        EXPECT_EQ(*result, Settings{});
    }
    const std::string file = settings_to_pretty_json(Settings{});
    EXPECT_EQ(parse_settings(file).value(), Settings{});
}

// A text that reads, and what must hold of the result.
struct Accepted {
    std::string name;
    std::string text;
    std::function<void(const Settings&)> check;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class ParseSettingsReads : public ::testing::TestWithParam<Accepted> {};

TEST_P(ParseSettingsReads, AsWritten) {
    const Result<Settings> result = parse_settings(GetParam().text);
    ASSERT_TRUE(result.ok()) << result.error();
    GetParam().check(*result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettingsReads,
    ::testing::Values(
        Accepted{"battery_floor_95_not_clamped", R"({"power": {"batteryFloor": 95}})",
                 [](const Settings& s) { EXPECT_EQ(s.power.batteryFloor, 95); }},
        Accepted{"battery_floor_0_not_clamped", R"({"power": {"batteryFloor": 0}})",
                 [](const Settings& s) { EXPECT_EQ(s.power.batteryFloor, 0); }},
        Accepted{"start_min_1500_not_clamped", R"({"schedule": {"startMin": 1500, "endMin": 65535}})",
                 [](const Settings& s) {
                     EXPECT_EQ(s.schedule.startMin, 1500);
                     EXPECT_EQ(s.schedule.endMin, 65535);
                     EXPECT_EQ(s.schedule.days, Schedule{}.days);
                 }},
        Accepted{"widest_numbers", R"({"warnMin": 4294967295, "lastMinutes": 0})",
                 [](const Settings& s) {
                     EXPECT_EQ(s.warnMin, 4294967295u);
                     EXPECT_EQ(s.lastMinutes, 0u);
                 }},
        Accepted{"last_minutes_null", R"({"lastMinutes": null, "activeProfile": null})",
                 [](const Settings& s) {
                     EXPECT_FALSE(s.lastMinutes);
                     EXPECT_FALSE(s.activeProfile);
                 }},
        Accepted{"on_finish_string", R"({"onFinish": "sleep"})",
                 [](const Settings& s) { EXPECT_EQ(s.onFinish, OnFinish::sleep); }},
        Accepted{"on_finish_object", R"({"onFinish": {"sleep": null}})",
                 [](const Settings& s) { EXPECT_EQ(s.onFinish, OnFinish::sleep); }},
        Accepted{"on_finish_none_object", R"({"onFinish": {"none": null}})",
                 [](const Settings& s) { EXPECT_EQ(s.onFinish, OnFinish::none); }},
        Accepted{"entry_bare_string", R"({"apps": {"entries": ["Chrome.exe", " Zoom "]}})",
                 [](const Settings& s) {
                     EXPECT_EQ(s.apps.entries, (std::vector<AppEntry>{{"Chrome.exe", "chrome"}, {" Zoom ", "zoom"}}));
                 }},
        Accepted{"entry_object_with_extra_member",
                 R"({"apps": {"entries": [{"extra": [1], "process": "OBS64.EXE", "name": "OBS Studio"}]}})",
                 [](const Settings& s) {
                     EXPECT_EQ(s.apps.entries, (std::vector<AppEntry>{{"OBS Studio", "obs64"}}));
                 }},
        Accepted{"entry_process_normalised_once",
                 R"({"apps": {"entries": [{"name": "T", "process": "tool.exe.exe"}]}})",
                 [](const Settings& s) { EXPECT_EQ(s.apps.entries[0].process, "tool.exe"); }},
        Accepted{"unknown_member_skipped", R"({"schedule": {"extra": [1, {"a": 2}], "enabled": true}, "x": null})",
                 [](const Settings& s) { EXPECT_TRUE(s.schedule.enabled); }},
        Accepted{"unknown_key_repeated", R"({"x": 1, "x": 2})", [](const Settings& s) { EXPECT_EQ(s, Settings{}); }},
        Accepted{"skipped_values_do_not_count_against_nesting", "{\"x\":" + nested_arrays(5000) + "}",
                 [](const Settings& s) { EXPECT_EQ(s, Settings{}); }},
        Accepted{"nesting_127_inside_an_entry",
                 "{\"apps\":{\"entries\":[{\"name\":\"a\",\"process\":\"b\",\"x\":" + nested_arrays(123) + "}]}}",
                 [](const Settings& s) { EXPECT_EQ(s.apps.entries.size(), 1u); }},
        Accepted{"one_empty_profile", R"({"profiles": [{}]})",
                 [](const Settings& s) { EXPECT_EQ(s.profiles, std::vector<Profile>(1)); }},
        Accepted{"array_form_one_element", "[false]",
                 [](const Settings& s) {
                     Settings want;
                     want.keepDisplay = false;
                     EXPECT_EQ(s, want);
                 }},
        Accepted{"array_form_everywhere",
                 R"([true, true, [true, [false,false,false,false,false,true,true], 1, 2], [true, ["A"]],
                     [true, 7, 8], [true], [true, false, 9], [false, "Ctrl+K"], 30, 10, "sleep",
                     [true, ["USB"]], [["P", [true]]], "P"])",
                 [](const Settings& s) {
                     EXPECT_TRUE(s.lockScreen);
                     EXPECT_EQ(s.schedule.endMin, 2);
                     EXPECT_TRUE(s.schedule.days[6]);
                     EXPECT_EQ(s.apps.entries, (std::vector<AppEntry>{{"A", "a"}}));
                     EXPECT_EQ(s.network.graceMin, 8u);
                     EXPECT_TRUE(s.fullscreen.enabled);
                     EXPECT_EQ(s.power.batteryFloor, 9);
                     EXPECT_EQ(s.hotkey.accelerator, "Ctrl+K");
                     EXPECT_EQ(s.lastMinutes, 30u);
                     EXPECT_EQ(s.warnMin, 10u);
                     EXPECT_EQ(s.onFinish, OnFinish::sleep);
                     EXPECT_EQ(s.devices.names, std::vector<std::string>{"USB"});
                     ASSERT_EQ(s.profiles.size(), 1u);
                     EXPECT_TRUE(s.profiles[0].schedule.enabled);
                     EXPECT_EQ(s.activeProfile, "P");
                 }},
        Accepted{"escapes_decoded", R"({"hotkey": {"accelerator": "a\"b\\c\u00e9\ud83d\ude00"}})",
                 [](const Settings& s) { EXPECT_EQ(s.hotkey.accelerator, "a\"b\\cé😀"); }}));

TEST(SettingsFromValue, ReadsObjectsAndArraysWithoutPositions) {
    const auto object = nlohmann::json::parse(R"({"warnMin": 7, "apps": {"entries": ["Zoom.exe"]}})");
    const Result<Settings> from_object = settings_from_value(object);
    ASSERT_TRUE(from_object.ok()) << from_object.error();
    EXPECT_EQ(from_object->warnMin, 7u);
    EXPECT_EQ(from_object->apps.entries, (std::vector<AppEntry>{{"Zoom.exe", "zoom"}}));

    const Result<Settings> from_array = settings_from_value(nlohmann::json::parse("[false, true]"));
    ASSERT_TRUE(from_array.ok());
    EXPECT_FALSE(from_array->keepDisplay);
    EXPECT_TRUE(from_array->lockScreen);
}

TEST(SettingsFromValue, ErrorTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("x")", "invalid type: string \"x\", expected struct Settings"},
        {"null", "invalid type: null, expected struct Settings"},
        {R"({"apps": {"entries": [{"name": "Zoom"}]}})",
         "data did not match any variant of untagged enum AppEntryRepr"},
        {R"({"schedule": {"days": [true]}})", "invalid length 1, expected an array of length 7"},
        {R"({"schedule": {"days": [true,true,true,true,true,true,true,true]}})",
         "invalid length 8, expected fewer elements in array"},
        {"[true,false,{},{},{},{},{},{},null,5,\"none\",{},[],null,1]",
         "invalid length 15, expected fewer elements in array"},
        // Members are visited in ascending byte order of their keys.
        {R"({"warnMin": "x", "keepDisplay": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"power": {"batteryFloor": 256}})", "invalid value: integer `256`, expected u8"},
        {R"({"warnMin": -3})", "invalid value: integer `-3`, expected u32"},
        {R"({"warnMin": 2.5})", "invalid type: floating point `2.5`, expected u32"},
        {R"({"onFinish": "later"})", "unknown variant `later`, expected `none` or `sleep`"},
    };
    for (const auto& [text, error] : cases) {
        const Result<Settings> result = settings_from_value(nlohmann::json::parse(text));
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_EQ(result.error(), error) << text;
    }
}

}  // namespace
}  // namespace noctavo
