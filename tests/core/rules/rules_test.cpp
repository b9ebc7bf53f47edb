/*
 * Checks the decisions that keep the computer awake or block that: the schedule, the application,
 * network, fullscreen and device rules, and the battery limits. evaluate_rules takes Settings,
 * SensorReadings and a time, and returns an AutoStatus with the reasons that hold, the matched
 * names and the block. The time of the last busy network reading lives with the caller and is
 * passed in and updated from call to call, so each test supplies its own. The helpers for
 * schedule, battery and network rate are also tested alone, mostly as tables whose text names the
 * failing case.
 */
#include "core/rules/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace noctavo {
namespace {

// Weekdays count from Monday as 0 and serve as indexes into the days array of a Schedule.
constexpr std::uint8_t kMon = 0, kThu = 3, kFri = 4, kSat = 5;

// Builds an enabled schedule; start and end are minutes after midnight, and a start later than the
// end makes a window that runs past midnight.
Schedule window(std::uint16_t start, std::uint16_t end, std::array<bool, 7> days) {
    Schedule s;
    s.enabled = true;
    s.startMin = start;
    s.endMin = end;
    s.days = days;
    return s;
}

struct ScheduleCase {
    const char* what;
    Schedule schedule;
    std::uint8_t weekday;
    std::uint16_t minute;
    bool holds;
};

constexpr std::array<bool, 7> kWeekdays{true, true, true, true, true, false, false};
constexpr std::array<bool, 7> kOnlyFriday{false, false, false, false, true, false, false};

TEST(ScheduleHolds, Table) {
    // The start minute belongs to the window and the end minute does not. For 1320 to 360, 22:00
    // to 06:00, the hours after midnight go by the flag of the day before: Saturday 02:00 holds
    // because Friday is set, Friday 02:00 does not because Thursday is unset. Monday wraps back to
    // Sunday, index 6. Equal start and end mean the whole of a set day.
    const ScheduleCase cases[] = {
        {"day window, before start", window(540, 1080, kWeekdays), kMon, 539, false},
        {"day window, at start", window(540, 1080, kWeekdays), kMon, 540, true},
        {"day window, last minute", window(540, 1080, kWeekdays), kMon, 1079, true},
        {"day window, at end", window(540, 1080, kWeekdays), kMon, 1080, false},
        {"day window, unset day", window(540, 1080, kWeekdays), kSat, 600, false},
        {"night window, evening of set day", window(1320, 360, kOnlyFriday), kFri, 1380, true},
        {"night window, morning after set day", window(1320, 360, kOnlyFriday), kSat, 120, true},
        {"night window, evening of unset day", window(1320, 360, kOnlyFriday), kSat, 1380, false},
        {"night window, morning of set day, previous unset", window(1320, 360, kOnlyFriday), kFri, 120, false},
        {"night window, end minute", window(1320, 360, kOnlyFriday), kSat, 360, false},
        {"night window, between end and start", window(1320, 360, kOnlyFriday), kFri, 600, false},
        {"night window, Monday morning uses Sunday",
         window(1320, 360, {false, false, false, false, false, false, true}), kMon, 0, true},
        {"start equals end, set day", window(600, 600, kWeekdays), kThu, 0, true},
        {"start equals end, set day late", window(600, 600, kWeekdays), kThu, 1439, true},
        {"start equals end, unset day", window(600, 600, kWeekdays), kSat, 600, false},
    };
    for (const auto& c : cases) EXPECT_EQ(schedule_holds(c.schedule, c.weekday, c.minute), c.holds) << c.what;
}

TEST(EvaluateRules, NothingEnabledGivesAnEmptyStatus) {
    std::optional<std::uint64_t> busy;
    SensorReadings r;
    r.fullscreen = true;
    // 2 to the power of 30 bytes per second, far above the default threshold of 500 * 1024 =
    // 512,000.
    r.network_rate = 1u << 30;
    const AutoStatus status = evaluate_rules(Settings{}, r, 1000, busy);
    EXPECT_EQ(status, AutoStatus{});
    // The busy time is kept even with the rule off, so switching it on counts the traffic.
    EXPECT_EQ(busy, 1000u);
}

TEST(EvaluateRules, ReasonsComeInRuleOrder) {
    Settings s;
    // Equal start and end on all seven days holds at every minute, so the weekday and minute left
    // at their defaults in the readings do not matter.
    s.schedule = window(0, 0, {true, true, true, true, true, true, true});
    s.apps.enabled = true;
    s.apps.entries = {{"Editor", "editor"}};
    s.network.enabled = true;
    s.fullscreen.enabled = true;
    s.devices.enabled = true;
    s.devices.names = {"usb"};
    SensorReadings r;
    r.process_names = {"editor"};
    // Exactly the default threshold, which already counts as busy.
    r.network_rate = 500 * 1024;
    r.fullscreen = true;
    r.volume_names = {"USB"};
    std::optional<std::uint64_t> busy;
    const AutoStatus status = evaluate_rules(s, r, 5, busy);
    EXPECT_EQ(status.reasons, (std::vector<Reason>{Reason::schedule, Reason::app, Reason::network, Reason::fullscreen,
                                                   Reason::device}));
    EXPECT_EQ(status.matchedApp, "Editor");
    EXPECT_EQ(status.matchedDevice, "usb");
}

// An empty matched means that the rule must not hold.
struct AppCase {
    const char* what;
    std::vector<AppEntry> entries;
    std::unordered_set<std::string> processes;
    std::vector<AppEntry> running;
    std::optional<std::string> matched;
};

TEST(EvaluateRules, AppRuleTable) {
    const AppEntry vscode{"Visual Studio Code", "code"};
    // The empty process name makes the rule compare the words of the display name instead.
    const AppEntry vscode_by_name{"Visual Studio Code", ""};
    // With a process name, an entry matches by that exact name and needs no window. Without one,
    // all its words must appear in the name of a running application. An entry with no words needs
    // its own guard, since an empty list of words is contained in every name. The stored order
    // picks the winner, not the order of the processes, which are an unordered set.
    const AppCase cases[] = {
        {"process name matches whatever the windows", {vscode}, {"code"}, {}, "Visual Studio Code"},
        {"process name must be exact", {vscode}, {"code2", "vscode"}, {}, std::nullopt},
        {"all words among a running application's",
         {vscode_by_name},
         {"x"},
         {{"Microsoft Visual Studio Code", "code"}},
         "Visual Studio Code"},
        {"a missing word does not match", {vscode_by_name}, {}, {{"Visual Studio", "devenv"}}, std::nullopt},
        {"words are compared lower-cased, in any order",
         {{"code STUDIO visual", ""}},
         {},
         {{"Visual Studio Code", "code"}},
         "code STUDIO visual"},
        {"an entry without letters or digits never matches",
         {{"--- !!", ""}},
         {"--- !!"},
         {{"--- !!", "x"}},
         std::nullopt},
        {"the first stored match wins", {{"Beta", "beta"}, {"Alpha", "alpha"}}, {"alpha", "beta"}, {}, "Beta"},
        {"a later entry matches when earlier ones do not",
         {{"Gamma", "gamma"}, {"Alpha", "alpha"}},
         {"alpha"},
         {},
         "Alpha"},
        {"words do not match parts of words", {{"Studio", ""}}, {}, {{"Studios", "s"}}, std::nullopt},
        {"non-ASCII words are lower-cased fully", {{"ÉDITEUR", ""}}, {}, {{"Mon éditeur", "m"}}, "ÉDITEUR"},
    };
    for (const auto& c : cases) {
        Settings s;
        s.apps.enabled = true;
        s.apps.entries = c.entries;
        SensorReadings r;
        r.process_names = c.processes;
        r.running_apps = c.running;
        std::optional<std::uint64_t> busy;
        const AutoStatus status = evaluate_rules(s, r, 0, busy);
        EXPECT_EQ(status.matchedApp, c.matched) << c.what;
        // No other rule is switched on, so a match gives exactly one reason and a miss gives none.
        EXPECT_EQ(status.reasons.size(), c.matched ? 1u : 0u) << c.what;
    }
}

TEST(EvaluateRules, AppRuleOffIgnoresMatches) {
    Settings s;
    // The entry would match, but the rule is off by default and this test leaves it so.
    s.apps.entries = {{"Editor", "editor"}};
    SensorReadings r;
    r.process_names = {"editor"};
    std::optional<std::uint64_t> busy;
    EXPECT_EQ(evaluate_rules(s, r, 0, busy), AutoStatus{});
}

TEST(EvaluateRules, NetworkThresholdIsInUnitsOf1024Bytes) {
    Settings s;
    s.network.enabled = true;
    s.network.thresholdKbps = 500;
    s.network.graceMin = 0;
    SensorReadings r;
    std::optional<std::uint64_t> busy;
    // One byte below 500 * 1024 = 512,000. The reading is quiet, so the busy time stays empty;
    // with a factor of 1000 it would have counted as busy.
    r.network_rate = 511'999;
    EXPECT_TRUE(evaluate_rules(s, r, 1000, busy).reasons.empty());
    EXPECT_FALSE(busy.has_value());
    r.network_rate = 512'000;
    EXPECT_EQ(evaluate_rules(s, r, 2000, busy).reasons, std::vector<Reason>{Reason::network});
    // A busy reading stores the current time, from which the grace period is later measured.
    EXPECT_EQ(busy, 2000u);
}

TEST(EvaluateRules, NetworkGraceTable) {
    struct Case {
        std::uint32_t grace_min;
        std::uint64_t since_busy_ms;
        bool holds;
    };
    // The last millisecond of the grace period still holds: 5 minutes are 300,000 ms, so 300,000
    // holds and 300,001 does not. With a grace of 0 the rule holds just at the busy moment itself,
    // and 120 minutes are 7,200,000 ms.
    const Case cases[] = {
        {5, 0, true}, {5, 300'000, true}, {5, 300'001, false}, {5, 302'000, false},
        {0, 0, true}, {0, 1, false},      {0, 2'000, false},   {120, 7'200'000, true},
    };
    for (const auto& c : cases) {
        Settings s;
        s.network.enabled = true;
        s.network.graceMin = c.grace_min;
        SensorReadings quiet;
        std::optional<std::uint64_t> busy = 1'000'000;
        const AutoStatus status = evaluate_rules(s, quiet, 1'000'000 + c.since_busy_ms, busy);
        EXPECT_EQ(!status.reasons.empty(), c.holds) << c.grace_min << " min, " << c.since_busy_ms << " ms";
        EXPECT_EQ(busy, 1'000'000u);  // a quiet tick never moves it
    }
}

TEST(EvaluateRules, NetworkGraceAfterTheClockWentBack) {
    Settings s;
    s.network.enabled = true;
    SensorReadings quiet;
    // The busy time lies after the current time of 5,000. A plain unsigned subtraction would wrap
    // to a huge span and end the grace period at once; the rule must go on holding instead.
    std::optional<std::uint64_t> busy = 10'000'000;
    EXPECT_FALSE(evaluate_rules(s, quiet, 5'000, busy).reasons.empty());
}

TEST(EvaluateRules, NetworkNeverBusyNeverHolds) {
    Settings s;
    s.network.enabled = true;
    SensorReadings quiet;
    // Empty means that no busy reading was ever seen. It must not be taken as time 0, or the rule
    // would hold at the start of the clock.
    std::optional<std::uint64_t> busy;
    EXPECT_TRUE(evaluate_rules(s, quiet, 0, busy).reasons.empty());
}

TEST(EvaluateRules, DeviceRuleTable) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> volumes;
        std::optional<std::string> matched;
    };
    // Case is ignored for ASCII letters alone, so "émile" and "ÉMILE" differ. The configured order
    // decides, not that of the volumes, and the result carries the configured spelling.
    const Case cases[] = {
        {"ASCII case is ignored", {"backup"}, {"BACKUP"}, "backup"},
        {"the whole name must match", {"backup"}, {"Backup 2"}, std::nullopt},
        {"other letters keep their case", {"émile"}, {"ÉMILE"}, std::nullopt},
        {"first configured name wins", {"b", "a"}, {"A", "B"}, "b"},
        {"stored spelling is reported", {"Usb"}, {"uSB"}, "Usb"},
        {"no volumes", {"usb"}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        Settings s;
        s.devices.enabled = true;
        s.devices.names = c.names;
        SensorReadings r;
        r.volume_names = c.volumes;
        std::optional<std::uint64_t> busy;
        const AutoStatus status = evaluate_rules(s, r, 0, busy);
        EXPECT_EQ(status.matchedDevice, c.matched) << c.what;
        EXPECT_EQ(status.reasons.size(), c.matched ? 1u : 0u) << c.what;
    }
}

TEST(BatteryBlock, Table) {
    struct Case {
        const char* what;
        bool only_on_ac;
        bool floor_enabled;
        std::optional<bool> on_mains;
        std::optional<std::uint8_t> charge;
        Block block;
    };
    // The floor is checked before the mains-only rule, so 15 % reports lowBattery though both
    // apply. Both need the power source to be known as battery: on mains, or with an unknown
    // source, even 5 % does not block. The floor itself, 20 %, is still allowed, and an unknown
    // charge cannot be below it.
    const Case cases[] = {
        {"low battery wins over mains-only", true, true, false, 15, Block::lowBattery},
        {"above the floor, mains-only", true, true, false, 25, Block::onBattery},
        {"above the floor, no mains-only", false, true, false, 25, Block::none},
        {"on mains at 5 %", true, true, true, 5, Block::none},
        {"unknown power never blocks", true, true, std::nullopt, 5, Block::none},
        {"floor off", false, false, false, 5, Block::none},
        {"floor off, mains-only", true, false, false, 5, Block::onBattery},
        {"at the floor is not below it", false, true, false, 20, Block::none},
        {"unknown charge on battery", false, true, false, std::nullopt, Block::none},
    };
    for (const auto& c : cases) {
        PowerRules p;
        p.onlyOnAc = c.only_on_ac;
        p.batteryFloorEnabled = c.floor_enabled;
        p.batteryFloor = 20;
        EXPECT_EQ(battery_block(p, c.on_mains, c.charge), c.block) << c.what;
    }
}

TEST(EvaluateRules, CarriesTheBlock) {
    Settings s;
    s.power.onlyOnAc = true;
    SensorReadings r;
    r.on_mains = false;
    // Below the default floor of 20 %, which is enabled by default, so the battery level is
    // reported rather than the mains-only rule.
    r.charge = 15;
    std::optional<std::uint64_t> busy;
    EXPECT_EQ(evaluate_rules(s, r, 0, busy).block, Block::lowBattery);
}

// The leading true marks the battery as readable; an empty BatteryInfo serves as the unreadable
// one in the table.
BatteryInfo battery(double energy, double full, BatteryState state) { return {true, energy, full, state}; }

TEST(BatteryReadings, Table) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<std::vector<BatteryInfo>> batteries;
        BatteryReadings expected;
    };
    // The first usable battery gives both values; the others are not combined with it. Discharging
    // and empty count as running on battery, the other states as mains. The charge is a rounded
    // percentage: 1 of 60 is 1.67 and gives 2, 1 of 8 is 12.5 and gives 13, 70 of 60 is cut to
    // 100. The full capacity needs a check of its own, because -5 of -50 would look like 10 % and
    // 5 of infinity like 0 %.
    const Case cases[] = {
        {"asking failed", std::nullopt, {}},
        {"no battery", std::vector<BatteryInfo>{}, {}},
        {"charging counts as mains", {{battery(30, 60, BatteryState::charging)}}, {true, 50}},
        {"full counts as mains", {{battery(60, 60, BatteryState::full)}}, {true, 100}},
        {"unknown state counts as mains", {{battery(6, 60, BatteryState::unknown)}}, {true, 10}},
        {"discharging", {{battery(12, 60, BatteryState::discharging)}}, {false, 20}},
        {"critical and not charging", {{battery(1, 60, BatteryState::empty)}}, {false, 2}},
        {"halves round away from zero", {{battery(1, 8, BatteryState::discharging)}}, {false, 13}},
        {"charge above full is limited", {{battery(70, 60, BatteryState::full)}}, {true, 100}},
        {"first without full capacity is skipped",
         {{battery(10, 0, BatteryState::discharging), battery(45, 50, BatteryState::charging)}},
         {true, 90}},
        {"unreadable is skipped", {{BatteryInfo{}, battery(5, 50, BatteryState::discharging)}}, {false, 10}},
        {"not-a-number ratio is skipped",
         {{battery(nan, 50, BatteryState::discharging), battery(25, 50, BatteryState::full)}},
         {true, 50}},
        {"infinite full capacity is skipped", {{battery(5, inf, BatteryState::discharging)}}, {}},
        {"negative full capacity is skipped", {{battery(-5, -50, BatteryState::discharging)}}, {}},
        {"none usable", {{battery(0, 0, BatteryState::discharging)}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(battery_readings(c.batteries), c.expected) << c.what;
}

TEST(NetworkRate, Table) {
    // Bytes divided by seconds, with the time raised to at least 0.001 s, so 5 bytes in no time
    // give 5000 and nothing is divided by zero.
    EXPECT_EQ(network_rate(1000, 2.0), 500u);
    EXPECT_EQ(network_rate(999, 2.0), 499u);  // truncated
    EXPECT_EQ(network_rate(5, 0.0), 5000u);   // at least a millisecond
    EXPECT_EQ(network_rate(5, -1.0), 5000u);
    EXPECT_EQ(network_rate(0, 0.0), 0u);
    // Dividing by a millisecond would exceed the 64-bit range, so the result stays at the maximum.
    EXPECT_EQ(network_rate(std::numeric_limits<std::uint64_t>::max(), 0.0), std::numeric_limits<std::uint64_t>::max());
    // An elapsed time that is not a number gives 0, which reads as quiet traffic.
    EXPECT_EQ(network_rate(100, std::numeric_limits<double>::quiet_NaN()), 0u);
}

}  // namespace
}  // namespace noctavo
