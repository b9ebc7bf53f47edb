// The JSON writer's strings (escapes, ill-formed UTF-8 kept or replaced), its raw and
// tree values, and the JSON library's replacing writer as the reference the messages
// between processes have always been written with.
#include "core/base/json_write.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace noctavo {
namespace {

using nlohmann::json;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

// What the messages were written with before they went through this writer.
std::string library_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

struct StringCase {
    std::string text;
    std::string kept;      // the JSON string, ill-formed bytes kept
    std::string replaced;  // the JSON string, ill-formed parts replaced
};

std::string fffd(int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += kFffd;
    return out;
}

TEST(JsonWrite, StringsEscapeOnlyQuoteBackslashAndControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {"/", R"("/")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"\x01\x0b\x0e\x1f", R"("\u0001\u000b\u000e\u001f")"},
        {"\x7f", "\"\x7f\""},
        {" ~", R"(" ~")"},
        {"l\xE2\x80\x99\xC3\xA9"
         "cran \xF0\x9F\x98\x80",
         "\"l\xE2\x80\x99\xC3\xA9"
         "cran \xF0\x9F\x98\x80\""},
    };
    for (const auto& [text, expected] : cases) {
        for (const auto mode : {IllFormedUtf8::keep, IllFormedUtf8::replace}) {
            EXPECT_EQ(json_string(text, mode), expected) << testing::PrintToString(text);
        }
        EXPECT_EQ(library_text(json(text)), expected) << testing::PrintToString(text);
    }
    // Every control character has its escape, and no other byte below U+0080 has one.
    for (int byte = 0; byte < 0x80; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        EXPECT_EQ(json_string(text, IllFormedUtf8::replace), library_text(json(text))) << byte;
    }
}

TEST(JsonWrite, IllFormedUtf8IsKeptOrReplacedPerMaximalPart) {
    const std::vector<StringCase> cases = {
        {"\xFF", "\"\xFF\"", "\"" + fffd(1) + "\""},
        {"a\x80z", "\"a\x80z\"", "\"a" + fffd(1) + "z\""},
        // Overlong forms: the lead byte can begin nothing, nor can what follows it.
        {"\xC0\xAF", "\"\xC0\xAF\"", "\"" + fffd(2) + "\""},
        {"\xE0\x80\x80", "\"\xE0\x80\x80\"", "\"" + fffd(3) + "\""},
        // A surrogate, and beyond U+10FFFF.
        {"\xED\xA0\x80", "\"\xED\xA0\x80\"", "\"" + fffd(3) + "\""},
        {"\xF4\x90\x80\x80", "\"\xF4\x90\x80\x80\"", "\"" + fffd(4) + "\""},
        // A character cut short counts once, and what cut it is read on its own.
        {"\xE2\x82", "\"\xE2\x82\"", "\"" + fffd(1) + "\""},
        {"\xE2\x82"
         "a",
         "\"\xE2\x82"
         "a\"",
         "\"" + fffd(1) + "a\""},
        {"\xF0\x9F\x98\n", "\"\xF0\x9F\x98\\n\"", "\"" + fffd(1) + "\\n\""},
        {"\xF0\x9F\x98\"", "\"\xF0\x9F\x98\\\"\"", "\"" + fffd(1) + "\\\"\""},
        {"\xC3\xC3\xA9", "\"\xC3\xC3\xA9\"", "\"" + fffd(1) + "\xC3\xA9\""},
        // The edges of what is well formed stay as they are.
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
         "\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\""},
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(json_string(c.text), c.kept) << testing::PrintToString(c.text);
        EXPECT_EQ(json_string(c.text, IllFormedUtf8::replace), c.replaced) << testing::PrintToString(c.text);
        EXPECT_EQ(library_text(json(c.text)), c.replaced) << testing::PrintToString(c.text);
    }
}

// Every text of up to two bytes, and longer ones made of the bytes where UTF-8's rules
// change, replace exactly as the library's writer did.
TEST(JsonWrite, ReplacingMatchesTheLibrarysWriter) {
    std::vector<std::string> texts;
    for (int first = 0; first < 256; ++first) {
        texts.emplace_back(1, static_cast<char>(first));
        for (int second = 0; second < 256; ++second) {
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    const std::string edges(
        "\x00\x1f\"\\a\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed\xee\xef\xf0"
        "\xf1\xf3\xf4\xf5\xff",
        29);
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::size_t> pick(0, edges.size() - 1);
    std::uniform_int_distribution<int> length(3, 9);
    for (int i = 0; i < 100000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), ' ');
        for (char& ch : text) ch = edges[pick(random)];
        texts.push_back(std::move(text));
    }
    int differing = 0;
    for (const std::string& text : texts) {
        if (json_string(text, IllFormedUtf8::replace) != library_text(json(text)) && ++differing <= 5) {
            ADD_FAILURE() << testing::PrintToString(text) << " -> " << json_string(text, IllFormedUtf8::replace);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(JsonWrite, TreesAsTheLibraryWroteThem) {
    const std::vector<std::pair<json, std::string>> cases = {
        {json(nullptr), "null"},
        {json::object(), "{}"},
        {json::array(), "[]"},
        {json{{"b", 1}, {"a", {true, false, nullptr, -3, 18446744073709551615u, "x"}}},
         R"({"a":[true,false,null,-3,18446744073709551615,"x"],"b":1})"},
        {json{{"kind", "open"}, {"window", {{"title", "Noctavo \xFF"}, {"width", 480}}}},
         "{\"kind\":\"open\",\"window\":{\"title\":\"Noctavo " + std::string(kFffd) + "\",\"width\":480}}"},
        {json{{"k\xC3", json::array({json::object()})}}, "{\"k" + std::string(kFffd) + "\":[{}]}"},
        {json(1.0), "1.0"},
        {json(-0.0), "-0.0"},
        {json(0.1), "0.1"},
        {json(1.5), "1.5"},
        {json(123456.0), "123456.0"},
        {json(1e15), "1e+15"},
        {json(1e16), "1e+16"},
        {json(1e-5), "1e-05"},
        {json(0.0001), "0.0001"},
        {json(1e300), "1e+300"},
        {json(std::numeric_limits<double>::quiet_NaN()), "null"},
        {json(std::numeric_limits<double>::infinity()), "null"},
    };
    for (const auto& [tree, expected] : cases) {
        EXPECT_EQ(json_text(tree), expected);
        EXPECT_EQ(library_text(tree), expected);
    }
    // Fractions over the whole range of doubles, the exponents' edges included.
    std::mt19937_64 random(17122026);
    for (int i = 0; i < 20000; ++i) {
        const double number = std::bit_cast<double>(random());
        if (!std::isfinite(number)) continue;
        ASSERT_EQ(json_text(json(number)), library_text(json(number))) << number;
    }
}

TEST(JsonWrite, RawAndTreeValuesTakeTheirPlaceInTheLayout) {
    JsonWriter compact(JsonLayout::compact, IllFormedUtf8::replace);
    compact.begin_object();
    compact.key("value");
    compact.raw(R"({"a":[1,2]})");
    compact.key("args");
    compact.tree(json{{"minutes", 30}});
    compact.key("error");
    compact.value("bad \xE2\x82");
    compact.end_object();
    EXPECT_EQ(compact.text(),
              "{\"value\":{\"a\":[1,2]},\"args\":{\"minutes\":30},\"error\":\"bad " + std::string(kFffd) + "\"}");

    JsonWriter pretty(JsonLayout::pretty);
    pretty.begin_array();
    pretty.raw("null");
    pretty.tree(json{{"a", json::array()}, {"b", {1}}});
    pretty.end_array();
    EXPECT_EQ(pretty.text(), "[\n  null,\n  {\n    \"a\": [],\n    \"b\": [\n      1\n    ]\n  }\n]");
}

}  // namespace
}  // namespace noctavo
