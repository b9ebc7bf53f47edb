#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/settings.h"
#include "core/settings_print.h"

namespace noctavo {
namespace {

std::vector<std::string> entry_names(const std::vector<AppEntry>& entries) {
    std::vector<std::string> names;
    for (const AppEntry& e : entries) names.push_back(e.name);
    return names;
}

std::vector<std::string> profile_names(const std::vector<Profile>& profiles) {
    std::vector<std::string> names;
    for (const Profile& p : profiles) names.push_back(p.name);
    return names;
}

Settings with_profiles(const std::vector<std::string>& names) {
    Settings s;
    for (const std::string& name : names) {
        Profile p;
        p.name = name;
        s.profiles.push_back(p);
    }
    return s;
}

TEST(SanitizeSettings, DefaultsStayAsTheyAre) { EXPECT_EQ(sanitize_settings(Settings{}), Settings{}); }

TEST(SanitizeSettings, ClampsNumbersIntoTheirRanges) {
    struct Case {
        std::uint16_t start, end;
        std::uint32_t threshold, grace;
        std::uint8_t floor;
        std::uint32_t warn;
        std::uint16_t want_start, want_end;
        std::uint32_t want_threshold, want_grace;
        std::uint8_t want_floor;
        std::uint32_t want_warn;
    };
    const Case cases[] = {
        {1439, 1440, 0, 121, 0, 0, 1439, 1439, 1, 120, 5, 0},
        {0, 65535, 1'000'001, 0, 5, 61, 0, 1439, 1'000'000, 0, 5, 60},
        {540, 1080, 1'000'000, 120, 96, 60, 540, 1080, 1'000'000, 120, 95, 60},
        {1, 2, 1, 5, 255, 5, 1, 2, 1, 5, 95, 5},
        {1, 2, 4'294'967'295u, 4'294'967'295u, 20, 4'294'967'295u, 1, 2, 1'000'000, 120, 20, 60},
    };
    for (const Case& c : cases) {
        Settings s;
        s.schedule.startMin = c.start;
        s.schedule.endMin = c.end;
        s.network.thresholdKbps = c.threshold;
        s.network.graceMin = c.grace;
        s.power.batteryFloor = c.floor;
        s.warnMin = c.warn;
        const Settings out = sanitize_settings(s);
        EXPECT_EQ(out.schedule.startMin, c.want_start);
        EXPECT_EQ(out.schedule.endMin, c.want_end);
        EXPECT_EQ(out.network.thresholdKbps, c.want_threshold);
        EXPECT_EQ(out.network.graceMin, c.want_grace);
        EXPECT_EQ(out.power.batteryFloor, c.want_floor);
        EXPECT_EQ(out.warnMin, c.want_warn);
    }
}

TEST(SanitizeSettings, LastMinutesKeptOnlyFromOneTo1440) {
    const std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> cases[] = {
        {0u, std::nullopt}, {1441u, std::nullopt}, {1u, 1u}, {1440u, 1440u}, {std::nullopt, std::nullopt}};
    for (const auto& [in, want] : cases) {
        Settings s;
        s.lastMinutes = in;
        EXPECT_EQ(sanitize_settings(s).lastMinutes, want);
    }
}

TEST(SanitizeSettings, AppEntriesTrimmedSortedAndDeduplicated) {
    Settings s;
    s.apps.entries = {{"Zoom", "zoom"}, {"  ", "x"}, {"chrome", "Chrome.exe"}, {"Chrome ", "other"}};
    const Settings out = sanitize_settings(s);
    ASSERT_EQ(out.apps.entries, (std::vector<AppEntry>{{"chrome", "chrome"}, {"Zoom", "zoom"}}));
}

TEST(SanitizeSettings, OnlyAsciiCaseCountsInTheDeduplication) {
    Settings s;
    s.apps.entries = {{"Éa", ""}, {"éa", ""}, {"ÉA", ""}};
    EXPECT_EQ(entry_names(sanitize_settings(s).apps.entries), (std::vector<std::string>{"Éa", "éa", "ÉA"}));
}

TEST(SanitizeSettings, TopLevelProcessNormalisedAgainButNotInProfiles) {
    // Reading already normalised 'tool.exe.exe' to 'tool.exe' once.
    Settings s;
    s.apps.entries = {{"Tool", "tool.exe"}};
    Profile p;
    p.name = "P";
    p.apps.entries = {{" Tool ", "tool.exe"}};
    p.schedule.startMin = 5000;
    p.network.thresholdKbps = 0;
    s.profiles.push_back(p);
    s.schedule.startMin = 5000;
    const Settings out = sanitize_settings(s);
    EXPECT_EQ(out.apps.entries[0].process, "tool");
    EXPECT_EQ(out.profiles[0].apps.entries[0], (AppEntry{" Tool ", "tool.exe"}));
    EXPECT_EQ(out.profiles[0].schedule.startMin, 5000);
    EXPECT_EQ(out.profiles[0].network.thresholdKbps, 0u);
    EXPECT_EQ(out.schedule.startMin, 1439);
}

TEST(CleanNameList, KeepsTheTwentyFourThatSortFirst) {
    std::vector<std::string> names;
    for (int i = 29; i >= 0; --i)
        names.push_back("Drive " + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
    const std::vector<std::string> out = clean_name_list(names);
    ASSERT_EQ(out.size(), 24u);
    std::vector<std::string> sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return lowercase_less(a, b); });
    sorted.resize(24);
    EXPECT_EQ(out, sorted);
}

TEST(CleanNameList, TrimsDropsBlanksAndDuplicates) {
    EXPECT_EQ(clean_name_list({" USB ", "", "\u00A0", "usb", "Backup", "backup "}),
              (std::vector<std::string>{"Backup", "USB"}));
}

TEST(SanitizeSettings, ProfilesDeduplicatedOnlyAsNeighbours) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"Work", "work", "Home"}, {"Work", "Home"}},
        {{"Work", "Home", "work"}, {"Work", "Home", "work"}},
        {{"A", "   ", "a"}, {"A"}},
        {{"  Trim me  "}, {"Trim me"}},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(profile_names(sanitize_settings(with_profiles(in)).profiles), want);
}

TEST(SanitizeSettings, ProfileNameCutToFortyCharactersAfterTrimming) {
    // The cut lands on a space, which stays until a later clean-up trims it.
    const std::string cut_at_space = "  " + std::string(39, 'x') + " éééé ";
    std::string e43;
    for (int i = 0; i < 43; ++i) e43 += "é";
    const Settings out = sanitize_settings(with_profiles({cut_at_space, e43}));
    EXPECT_EQ(out.profiles[0].name, std::string(39, 'x') + " ");
    EXPECT_EQ(out.profiles[1].name, e43.substr(0, 80));  // 40 characters of two bytes each
}

TEST(SanitizeSettings, ProfileDeviceNamesCleaned) {
    Settings s = with_profiles({"P"});
    s.profiles[0].devices.names = {" b", "A", "a"};
    EXPECT_EQ(sanitize_settings(s).profiles[0].devices.names, (std::vector<std::string>{"A", "b"}));
}

TEST(SanitizeSettings, AtMostTwelveProfilesAndActiveProfileMustBeKept) {
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i) names.push_back("P" + std::to_string(i));
    Settings s = with_profiles(names);
    s.activeProfile = "P13";
    Settings out = sanitize_settings(s);
    EXPECT_EQ(out.profiles.size(), 12u);
    EXPECT_FALSE(out.activeProfile.has_value());

    s.activeProfile = "P12";
    EXPECT_EQ(sanitize_settings(s).activeProfile, "P12");

    Settings work = with_profiles({"Work"});
    work.activeProfile = "work";
    EXPECT_FALSE(sanitize_settings(work).activeProfile.has_value());

    Settings none;
    none.activeProfile = "";
    EXPECT_FALSE(sanitize_settings(none).activeProfile.has_value());
}

}  // namespace
}  // namespace noctavo
