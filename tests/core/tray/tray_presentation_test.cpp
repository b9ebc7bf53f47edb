#include "core/tray/tray_presentation.h"

#include <gtest/gtest.h>

namespace noctavo {
namespace {

const LanguageTexts en(static_cast<std::uint8_t>(Language::en));
const LanguageTexts fr(static_cast<std::uint8_t>(Language::fr));
constexpr std::uint64_t kNow = 1'760'000'000'000;

SessionSnapshot timed(std::uint64_t remaining_ms) {
    SessionSnapshot s;
    s.active = true;
    s.manual = true;
    s.untilMs = kNow + remaining_ms;
    s.durationMs = remaining_ms;
    return s;
}

struct RemainingCase {
    std::uint64_t until_offset_ms;
    bool past;
    const char* tooltip;
};

class TooltipRemaining : public ::testing::TestWithParam<RemainingCase> {};

TEST_P(TooltipRemaining, RoundsUpToWholeSeconds) {
    SessionSnapshot s = timed(0);
    s.untilMs = GetParam().past ? kNow - GetParam().until_offset_ms : kNow + GetParam().until_offset_ms;
    EXPECT_EQ(tray_tooltip_text(en, s, kNow), GetParam().tooltip);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, TooltipRemaining,
                         ::testing::Values(RemainingCase{1, false, "Noctavo: awake \xC2\xB7 0:01 left"},
                                           RemainingCase{0, false, "Noctavo: awake \xC2\xB7 0:00 left"},
                                           RemainingCase{5000, true, "Noctavo: awake \xC2\xB7 0:00 left"},
                                           RemainingCase{3'600'000, false, "Noctavo: awake \xC2\xB7 1:00:00 left"},
                                           RemainingCase{3'599'500, false, "Noctavo: awake \xC2\xB7 1:00:00 left"},
                                           RemainingCase{3'599'000, false, "Noctavo: awake \xC2\xB7 59:59 left"},
                                           RemainingCase{61'000, false, "Noctavo: awake \xC2\xB7 1:01 left"},
                                           RemainingCase{1'799'400, false, "Noctavo: awake \xC2\xB7 30:00 left"},
                                           RemainingCase{86'400'000, false, "Noctavo: awake \xC2\xB7 24:00:00 left"}));

TEST(TrayTooltip, ReasonsComeBeforeTheTime) {
    SessionSnapshot s = timed(7'199'000);
    s.autoStatus.reasons = {Reason::app};
    s.autoStatus.matchedApp = "Visual Studio Code";
    EXPECT_EQ(tray_tooltip_text(en, s, kNow), "Noctavo: awake \xC2\xB7 Visual Studio Code \xC2\xB7 1:59:59 left");
}

TEST(TrayTooltip, AutomaticReasonsJoined) {
    SessionSnapshot s;
    s.active = true;
    s.autoStatus.reasons = {Reason::schedule, Reason::network};
    EXPECT_EQ(tray_tooltip_text(en, s, kNow), "Noctavo: awake (automatic) \xC2\xB7 schedule, download");
    EXPECT_EQ(tray_tooltip_text(fr, s, kNow),
              "Noctavo : \xC3\xA9veill\xC3\xA9 (automatique) \xC2\xB7 horaire, t\xC3\xA9l\xC3\xA9"
              "chargement");
}

TEST(TrayTooltip, FallbackLabelsAreEnglish) {
    SessionSnapshot s;
    s.active = true;
    s.autoStatus.reasons = {Reason::app, Reason::fullscreen, Reason::device};
    EXPECT_EQ(tray_tooltip_text(fr, s, kNow),
              "Noctavo : \xC3\xA9veill\xC3\xA9 (automatique) \xC2\xB7 app, plein \xC3\xA9"
              "cran, drive");
    s.autoStatus.matchedDevice = "BACKUP";
    EXPECT_EQ(reason_labels(s.autoStatus.reasons, en, s), (std::vector<std::string>{"app", "fullscreen", "BACKUP"}));
}

TEST(TrayTooltip, InactiveStatesShowOnlyTheBase) {
    SessionSnapshot s = timed(600'000);
    s.active = false;
    s.autoStatus.block = Block::lowBattery;
    s.autoStatus.reasons = {Reason::schedule};
    EXPECT_EQ(tray_tooltip_text(en, s, kNow), "Noctavo: paused by battery");
    s.autoStatus.block = Block::onBattery;
    EXPECT_EQ(tray_tooltip_text(en, s, kNow), "Noctavo: paused by battery");
    EXPECT_EQ(tray_tooltip_text(en, SessionSnapshot{}, kNow), "Noctavo: can sleep");
}

TEST(TrayTooltip, ManualWithoutLimitHasNoTimePart) {
    SessionSnapshot s;
    s.active = true;
    s.manual = true;
    EXPECT_EQ(tray_tooltip_text(en, s, kNow), "Noctavo: awake");
}

TEST(TrayDuration, Labels) {
    EXPECT_EQ(tray_duration_label(15), "15 min");
    EXPECT_EQ(tray_duration_label(59), "59 min");
    EXPECT_EQ(tray_duration_label(60), "1 h");
    EXPECT_EQ(tray_duration_label(90), "1 h 30 min");
    EXPECT_EQ(tray_duration_label(1440), "24 h");
}

std::vector<std::string> ids(const TrayMenu& menu) {
    std::vector<std::string> out;
    for (const auto& e : menu.entries) {
        out.push_back(e.kind == TrayMenuEntry::Kind::separator ? "-"
                      : e.kind == TrayMenuEntry::Kind::submenu ? "[" + e.label + "]"
                                                               : e.id);
    }
    return out;
}

TEST(TrayMenuModel, TimedManualSessionHasEightEntries) {
    const TrayMenu menu = tray_menu_for(en, timed(600'000), 30);
    EXPECT_EQ(ids(menu), (std::vector<std::string>{"toggle", "extend:30", "[Activate for\xE2\x80\xA6]", "-", "open",
                                                   "donate", "-", "quit"}));
    EXPECT_EQ(menu.entries[0].label, "Deactivate");
    EXPECT_EQ(menu.entries[1].label, "Extend 30 min");
    const auto& presets = menu.entries[2].children;
    ASSERT_EQ(presets.size(), 5u);
    const char* expected[][2] = {{"timer:15", "15 min"},
                                 {"timer:30", "30 min"},
                                 {"timer:60", "1 h"},
                                 {"timer:120", "2 h"},
                                 {"timer:240", "4 h"}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(presets[i].id, expected[i][0]);
        EXPECT_EQ(presets[i].label, expected[i][1]);
        EXPECT_TRUE(presets[i].enabled);
    }
    EXPECT_EQ(menu.entries[4].label, "Open Noctavo");
    EXPECT_EQ(menu.entries[5].label, "Buy me a coffee\xE2\x80\xA6");
    EXPECT_EQ(menu.entries[7].label, "Quit");
    for (const auto& e : menu.entries) EXPECT_TRUE(e.enabled);
}

TEST(TrayMenuModel, ActiveByRulesOnlyHasSevenEntries) {
    SessionSnapshot s;
    s.active = true;
    s.autoStatus.reasons = {Reason::schedule};
    const TrayMenu menu = tray_menu_for(en, s, std::nullopt);
    EXPECT_EQ(menu.entries.size(), 7u);
    EXPECT_EQ(menu.entries[0].label, "Activate (no limit)");
    EXPECT_EQ(tray_menu_for(en, s, 90).entries[0].label, "Activate (1 h 30 min)");
}

TEST(TrayMenuModel, PausedTimedSessionStillOffersDeactivateAndExtend) {
    SessionSnapshot s = timed(600'000);
    s.active = false;
    s.autoStatus.block = Block::onBattery;
    const TrayMenu menu = tray_menu_for(en, s, 30);
    EXPECT_EQ(menu.entries.size(), 8u);
    EXPECT_EQ(menu.entries[0].label, "Deactivate");
    EXPECT_EQ(menu.entries[1].id, "extend:30");
}

TEST(TrayMenuModel, ManualWithoutLimitHasNoExtend) {
    SessionSnapshot s;
    s.active = true;
    s.manual = true;
    const TrayMenu menu = tray_menu_for(LanguageTexts(3), s, 30);
    EXPECT_EQ(menu.entries.size(), 7u);
    EXPECT_EQ(menu.entries[0].label, "Deaktivieren");
    EXPECT_EQ(menu.entries[1].label, "Aktivieren f\xC3\xBCr \xE2\x80\xA6");
}

}  // namespace
}  // namespace noctavo
