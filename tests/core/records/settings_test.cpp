/*
 * Checks three things the settings records rest on: the stored form of a process name, an ordering
 * of names that disregards letter case, and the values a default-built Settings holds. The name
 * cases form a parameterised suite, so each pair of input and result runs and is reported as a
 * test of its own. The other tests call the code directly and share no state.
 */
#include "core/records/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/case_label.h"

namespace noctavo {
namespace {

struct NameCase {
    std::string input;
    std::string expected;
};
// The input names the case in the test list.
void PrintTo(const NameCase& c, std::ostream* os) { *os << ::noctavo::testing::case_label(c.input); }

class NormalizeProcessName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NormalizeProcessName, TrimsLowersAndDropsOneExe) {
    EXPECT_EQ(normalize_process_name(GetParam().input), GetParam().expected);
}

// Traced, "  Chrome.EXE " is trimmed, lower-cased to "chrome.exe" and then loses its ending.
// Trimming is not repeated after that, which is why "app .exe" keeps its inner space.
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeProcessName,
                         ::testing::Values(NameCase{"  Chrome.EXE ", "chrome"}, NameCase{"OBS64", "obs64"},
                                           NameCase{"a.exe.exe", "a.exe"}, NameCase{".exe", ""},
                                           NameCase{"app .exe", "app "}, NameCase{"C:\\Tools\\X.exe", "c:\\tools\\x"},
                                           NameCase{"exe", "exe"}, NameCase{"\u3000ΟΔΟΣ\u00A0", "οδος"},
                                           // The sigma is followed by ".EXE", so it does not end a word.
                                           NameCase{"ΟΔΟΣ.EXE", "οδοσ"}, NameCase{"", ""}));

TEST(LowercaseLess, OrdersByLowerCaseBytes) {
    EXPECT_TRUE(lowercase_less("apple", "Banana"));
    EXPECT_FALSE(lowercase_less("Banana", "apple"));
    EXPECT_TRUE(lowercase_less("alpha", "Zeta"));
    // Names that differ in case alone are not less in either direction, so a sort treats them as
    // equivalent.
    EXPECT_FALSE(lowercase_less("Abc", "abc"));
    EXPECT_FALSE(lowercase_less("abc", "Abc"));
    EXPECT_TRUE(lowercase_less("ab", "abc"));
    EXPECT_FALSE(lowercase_less("abc", "ab"));
    EXPECT_TRUE(lowercase_less("f", "é"));  // 0xC3 > 'f'
    EXPECT_FALSE(lowercase_less("é", "f"));
    EXPECT_FALSE(lowercase_less("", ""));
    EXPECT_TRUE(lowercase_less("", "a"));
}

TEST(LowercaseLess, StableSortKeepsEqualNamesInOrder) {
    std::vector<std::string> names{"b", "Abc", "a", "abc", "ABC"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& x, const std::string& y) { return lowercase_less(x, y); });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "Abc", "abc", "ABC", "b"}));
}

TEST(Defaults, MatchTheDocumentedValues) {
    const Settings s;
    EXPECT_TRUE(s.keepDisplay);
    EXPECT_FALSE(s.lockScreen);
    EXPECT_FALSE(s.schedule.enabled);
    EXPECT_EQ(s.schedule.days, (std::array<bool, 7>{true, true, true, true, true, false, false}));
    // Minutes after midnight: 540 is 09:00 and 1080 is 18:00.
    EXPECT_EQ(s.schedule.startMin, 540);
    EXPECT_EQ(s.schedule.endMin, 1080);
    EXPECT_EQ(s.network.thresholdKbps, 500u);
    EXPECT_EQ(s.network.graceMin, 5u);
    EXPECT_FALSE(s.power.onlyOnAc);
    EXPECT_TRUE(s.power.batteryFloorEnabled);
    EXPECT_EQ(s.power.batteryFloor, 20);
    EXPECT_TRUE(s.hotkey.enabled);
    EXPECT_EQ(s.hotkey.accelerator, "CommandOrControl+Alt+D");
    EXPECT_FALSE(s.lastMinutes.has_value());
    EXPECT_EQ(s.warnMin, 5u);
    EXPECT_EQ(s.onFinish, OnFinish::none);
    EXPECT_TRUE(s.profiles.empty());
    EXPECT_FALSE(s.activeProfile.has_value());
    EXPECT_EQ(Profile{}.schedule, Schedule{});
}

}  // namespace
}  // namespace noctavo
