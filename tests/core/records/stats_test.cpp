/*
 * Checks how awake time is gathered per day, saved, loaded and turned into whole seconds for
 * display. Ticks go into a StatsStore with a time in milliseconds and a date; the time since the
 * previous tick is added to that date's record, and a changed store is written to its JSON file at
 * limited intervals. Most tests make a first tick at t0 merely to set the reference and a second
 * one to count. The file tests work in temporary folders and read back what was written. The last
 * group covers rounding, the choice of recent days and the two JSON forms.
 */
#include "core/records/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/session/session.h"
#include "core/temp_folder.h"

namespace noctavo {
namespace {

using testing::read_text;
using testing::write_text;

// Day 1 to 31 of March 2026, then 32 onwards into April.
std::string march(int day) {
    // Zero-padding keeps text order equal to date order, which the order checks below need. Day 32
    // becomes 2026-04-01 and day 41 becomes 2026-04-10.
    const int month = day <= 31 ? 3 : 4;
    const int of_month = day <= 31 ? day : day - 31;
    return "2026-0" + std::to_string(month) + (of_month < 10 ? "-0" : "-") + std::to_string(of_month);
}

std::vector<std::string> dates(const StatsStore& store) {
    std::vector<std::string> out;
    for (const DayRecord& r : store.records) out.push_back(r.date);
    return out;
}

// Each record starts with 1000 ms awake, so a test can tell a record that was added to (1000 +
// 2000 = 3000) from one newly made (2000).
StatsStore store_with_days(int first, int last) {
    StatsStore store;
    for (int d = first; d <= last; ++d) store.records.push_back(DayRecord{.date = march(d), .awake = 1000});
    return store;
}

constexpr std::uint64_t t0 = 1'772'000'000'000;  // some Unix time in ms
const std::vector<Reason> no_reasons;

TEST(RecordTick, FirstTickCountsNothingSecondCountsElapsed) {
    StatsStore store;
    record_tick(store, t0, "2026-03-01", true, false, no_reasons);
    // With no earlier tick there is no span to count, so no record is made; the tick only becomes
    // the reference for the next one.
    EXPECT_TRUE(store.records.empty());
    EXPECT_EQ(store.prev_tick_ms, t0);
    record_tick(store, t0 + 2000, "2026-03-01", true, false, no_reasons);
    ASSERT_EQ(store.records.size(), 1u);
    EXPECT_EQ(store.records[0], (DayRecord{.date = "2026-03-01", .awake = 2000}));
}

TEST(RecordTick, OneTickCountsAtMostTenSeconds) {
    StatsStore store;
    record_tick(store, t0, "2026-03-01", true, false, no_reasons);
    // The gap is 45 s but 10 s are credited, so a long pause between ticks, such as a suspended
    // machine, cannot count as awake time.
    record_tick(store, t0 + 45'000, "2026-03-01", true, false, no_reasons);
    EXPECT_EQ(store.records.at(0).awake, 10'000u);
}

TEST(RecordTick, ClockGoingBackCountsNothingAndBecomesTheReference) {
    StatsStore store;
    record_tick(store, t0, "2026-03-01", true, false, no_reasons);
    // The times are unsigned, so a plain subtraction would wrap to a huge span here. The tick
    // counts zero and the earlier time becomes the reference; the next tick, 2000 ms after it,
    // counts normally.
    record_tick(store, t0 - 5000, "2026-03-01", true, false, no_reasons);
    EXPECT_TRUE(store.records.empty());
    EXPECT_EQ(store.prev_tick_ms, t0 - 5000);
    record_tick(store, t0 - 3000, "2026-03-01", true, false, no_reasons);
    EXPECT_EQ(store.records.at(0).awake, 2000u);
}

TEST(RecordTick, NotAwakeCountsNothingEvenWithManualOrReasons) {
    StatsStore store;
    const std::vector<Reason> reasons{Reason::schedule, Reason::app};
    record_tick(store, t0, "2026-03-01", false, true, reasons);
    record_tick(store, t0 + 2000, "2026-03-01", false, true, reasons);
    EXPECT_TRUE(store.records.empty());
    // Nothing was counted, so there is nothing to save and the store must not be marked as
    // changed.
    EXPECT_FALSE(store.dirty);
}

TEST(RecordTick, ManualAndEveryListedReasonGetTheFullAmount) {
    StatsStore store;
    const std::vector<Reason> reasons{Reason::schedule, Reason::fullscreen};
    record_tick(store, t0, "2026-03-01", true, true, reasons);
    record_tick(store, t0 + 2000, "2026-03-01", true, true, reasons);
    // The 2000 ms are not divided among the causes. Each cause that held gets the whole span, so
    // the columns may add up to more than awake.
    EXPECT_EQ(store.records.at(0),
              (DayRecord{.date = "2026-03-01", .awake = 2000, .manual = 2000, .schedule = 2000, .fullscreen = 2000}));
    const std::vector<Reason> others{Reason::app, Reason::network, Reason::device};
    // This tick adds 1000 ms to awake and to the three new reasons. The manual flag is now false
    // and the earlier reasons are not listed, so those columns stay at 2000.
    record_tick(store, t0 + 3000, "2026-03-01", true, false, others);
    EXPECT_EQ(store.records.at(0), (DayRecord{.date = "2026-03-01",
                                              .awake = 3000,
                                              .manual = 2000,
                                              .schedule = 2000,
                                              .app = 1000,
                                              .network = 1000,
                                              .fullscreen = 2000,
                                              .device = 1000}));
}

TEST(RecordTick, TheTickAfterMidnightGoesWhollyToTheNewDay) {
    StatsStore store;
    record_tick(store, t0, "2026-03-01", true, false, no_reasons);
    record_tick(store, t0 + 2000, "2026-03-01", true, false, no_reasons);
    // The span is not split at midnight: all 2000 ms go to the date passed with the later tick.
    record_tick(store, t0 + 4000, "2026-03-02", true, false, no_reasons);
    ASSERT_EQ(dates(store), (std::vector<std::string>{"2026-03-01", "2026-03-02"}));
    EXPECT_EQ(store.records[0].awake, 2000u);
    EXPECT_EQ(store.records[1].awake, 2000u);
}

TEST(RecordTick, ANewDayDropsTheOldestBeyondThirty) {
    StatsStore store = store_with_days(1, 30);
    record_tick(store, t0, march(31), true, false, no_reasons);
    record_tick(store, t0 + 2000, march(31), true, false, no_reasons);
    // The insertion makes 31 records, so the one with the earliest date, 2026-03-01, goes.
    ASSERT_EQ(store.records.size(), 30u);
    EXPECT_EQ(store.records.front().date, "2026-03-02");
    EXPECT_EQ(store.records.back(), (DayRecord{.date = "2026-03-31", .awake = 2000}));
}

TEST(RecordTick, AMissingDayBetweenKeptDaysIsInsertedInOrder) {
    StatsStore store = store_with_days(1, 31);
    // Index 14 is the fifteenth record, as the list starts with day 1.
    store.records.erase(store.records.begin() + 14);  // 2026-03-15 missing: 30 records
    record_tick(store, t0, march(15), true, false, no_reasons);
    record_tick(store, t0 + 2000, march(15), true, false, no_reasons);
    std::vector<std::string> want;
    for (int d = 2; d <= 31; ++d) want.push_back(march(d));
    EXPECT_EQ(dates(store), want);
    // Putting day 15 back makes 31 records and day 1 is cut. The list then starts with day 2,
    // which puts day 15 at index 13.
    EXPECT_EQ(store.records[13].awake, 2000u);
}

TEST(RecordTick, AnExistingDayIsAddedTo) {
    StatsStore store = store_with_days(1, 3);
    record_tick(store, t0, march(2), true, false, no_reasons);
    record_tick(store, t0 + 2000, march(2), true, false, no_reasons);
    EXPECT_EQ(store.records.size(), 3u);
    // The 1000 ms already there plus 2000 ms from the tick; no second record for the same date
    // appears.
    EXPECT_EQ(store.records[1].awake, 3000u);
}

TEST(RecordTick, ACounterAtTheTopOfItsRangeStaysThere) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    StatsStore store;
    // Adding 2000 to top - 500 would wrap round to 1499. The sum must stop at the top instead,
    // while the app counter in the same record still grows as usual, 7 + 2000 = 2007.
    store.records.push_back(DayRecord{.date = march(2), .awake = top - 500, .manual = top, .app = 7});
    const std::vector<Reason> reasons{Reason::app};
    record_tick(store, t0, march(2), true, true, reasons);
    record_tick(store, t0 + 2000, march(2), true, true, reasons);
    EXPECT_EQ(store.records[0].awake, top);
    EXPECT_EQ(store.records[0].manual, top);
    EXPECT_EQ(store.records[0].app, 2007u);
}

TEST(RecordTick, ADateBeforeAllThirtyKeptDaysCountsNothing) {
    // Days 2 to 31 fill all 30 places, so day 1 would be the first to be cut again. The tick
    // therefore leaves the records and the dirty flag alone but still moves the reference time.
    StatsStore store = store_with_days(2, 31);
    const std::vector<DayRecord> before = store.records;
    record_tick(store, t0, march(1), true, true, std::vector<Reason>{Reason::app});
    record_tick(store, t0 + 2000, march(1), true, true, std::vector<Reason>{Reason::app});
    EXPECT_EQ(store.records, before);
    EXPECT_FALSE(store.dirty);
    EXPECT_EQ(store.prev_tick_ms, t0 + 2000);
    // The tick goes on: once the clock is right again, counting resumes.
    record_tick(store, t0 + 4000, march(31), true, false, no_reasons);
    // The reference had moved to t0 + 2000, so this tick adds 2000 ms to the 1000 ms day 31 began
    // with.
    EXPECT_EQ(store.records.back().awake, 3000u);
    EXPECT_EQ(store.records.size(), 30u);
}

TEST(RecordTick, ADateBeforeFewerThanThirtyDaysIsInsertedFirst) {
    // Nine records leave room below the limit of thirty, so here an earlier date is accepted and
    // placed in front.
    StatsStore store = store_with_days(2, 10);
    record_tick(store, t0, march(1), true, false, no_reasons);
    record_tick(store, t0 + 2000, march(1), true, false, no_reasons);
    EXPECT_EQ(store.records.front(), (DayRecord{.date = march(1), .awake = 2000}));
    EXPECT_EQ(store.records.size(), 10u);
}

TEST(RecordTick, ALoadedListStaysAsStoredUntilANewDayIsInserted) {
    StatsStore store;
    // Stored newest first and ten over the limit, to show that neither the order nor the length is
    // put right while a tick finds its day already present.
    for (int d = 40; d >= 1; --d) store.records.push_back(DayRecord{.date = march(d)});
    record_tick(store, t0, march(40), true, false, no_reasons);
    record_tick(store, t0 + 2000, march(40), true, false, no_reasons);
    EXPECT_EQ(store.records.size(), 40u);  // existing day: no sort, no cut
    EXPECT_EQ(store.records.front().awake, 2000u);
    record_tick(store, t0 + 4000, march(41), true, false, no_reasons);
    std::vector<std::string> want;
    // Inserting day 41 makes 41 records, which are sorted by date and cut to the last thirty: days
    // 12 to 41.
    for (int d = 12; d <= 41; ++d) want.push_back(march(d));
    EXPECT_EQ(dates(store), want);
}

TEST(RecordTick, SavesAtOnceThenAtMostOnceAMinute) {
    testing::TempFolder folder;
    // There is no file yet, so the store starts empty but knows where to save. Its last save time
    // is 0, which puts the first counted tick well past the one-minute wait.
    StatsStore store = load_stats(folder / "stats.json");
    record_tick(store, t0, "2026-03-01", true, false, no_reasons);
    EXPECT_FALSE(std::filesystem::exists(folder / "stats.json"));  // nothing counted yet
    record_tick(store, t0 + 2000, "2026-03-01", true, false, no_reasons);
    EXPECT_EQ(
        read_text(folder / "stats.json"),
        R"([{"date":"2026-03-01","awake":2000,"manual":0,"schedule":0,"app":0,"network":0,"fullscreen":0,"device":0}])");
    EXPECT_EQ(store.last_save_ms, t0 + 2000);
    EXPECT_FALSE(store.dirty);

    record_tick(store, t0 + 4000, "2026-03-01", true, false, no_reasons);
    EXPECT_TRUE(store.dirty);
    EXPECT_EQ(store.last_save_ms, t0 + 2000);
    // 59,999 ms after the save at t0 + 2000, one short of the minute, so the change stays pending.
    record_tick(store, t0 + 61'999, "2026-03-01", false, false, no_reasons);
    EXPECT_TRUE(store.dirty);
    // Not counting, but the pending change is saved once the minute has passed.
    record_tick(store, t0 + 62'000, "2026-03-01", false, false, no_reasons);
    EXPECT_FALSE(store.dirty);
    EXPECT_EQ(store.last_save_ms, t0 + 62'000);
    // Two counted spans of 2000 ms. The later ticks were not awake and added nothing, though one
    // of them did the saving.
    EXPECT_EQ(load_stats(folder / "stats.json").records.at(0).awake, 4000u);
    EXPECT_FALSE(std::filesystem::exists(folder / "stats.json.tmp"));
}

// A failed save says so in one line, as a failed settings save does, keeps the records
// and is not tried again until new time is counted and another minute has passed; it
// leaves no temporary file of its own behind.
TEST(SaveStats, AFailedSaveSaysSoOnceAndWaitsForNewCounts) {
    const struct {
        const char* name;
        const char* folder;  // made where a file belongs
    } cases[] = {
        {"the temporary file's name is a folder", "stats.json.tmp"},
        {"stats.json is a folder", "stats.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        // A folder occupying the name makes the save fail at one of two steps, depending on the
        // case: writing the temporary file, or putting it in place of stats.json.
        std::filesystem::create_directory(folder / c.folder);
        StatsStore store = load_stats(folder / "stats.json");
        // Captures standard error around a single tick, so each check below sees the output of
        // that tick alone.
        auto tick = [&](std::uint64_t at, bool awake) {
            ::testing::internal::CaptureStderr();
            record_tick(store, at, "2026-03-01", awake, false, no_reasons);
            return ::testing::internal::GetCapturedStderr();
        };
        EXPECT_EQ(tick(t0, true), "");
        const std::string said = tick(t0 + 2000, true);
        // Finding the text at position 0 means the output starts with it.
        EXPECT_EQ(said.rfind("Noctavo: could not save statistics: ", 0), 0u) << said;
        EXPECT_NE(said.find("(os error "), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(store.dirty);
        // A failed attempt also sets the save time and clears the dirty flag. Together these hold
        // back the next attempt; without them each tick would fail and print again.
        EXPECT_EQ(store.last_save_ms, t0 + 2000);
        EXPECT_EQ(store.records.at(0).awake, 2000u);

        // Nothing new counted: no new attempt, though the minute has passed. New time
        // counted then: one more attempt, and the next within the minute waits.
        EXPECT_EQ(tick(t0 + 70'000, false), "");
        // The silent tick at 70 s moved the reference, so this one counts 2000 ms. It is 70 s
        // after the failed attempt, hence a new one, which fails too and restarts the minute.
        EXPECT_NE(tick(t0 + 72'000, true), "");
        EXPECT_EQ(tick(t0 + 74'000, true), "");
        EXPECT_EQ(store.records.at(0).awake, 6000u);

        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        // The blocking folder is the sole entry left, so comparing an unordered directory listing
        // with a list is sound here.
        EXPECT_EQ(names, std::vector<std::string>{c.folder});
    }
}

TEST(SaveStats, CreatesTheFolderAndWritesAnEmptyList) {
    testing::TempFolder folder;
    const auto path = folder.path() / "a" / "b" / "stats.json";
    StatsStore store = load_stats(path);
    // The two missing parent folders have to be created before the file can be written. An empty
    // store is written as an empty list, and the time passed in becomes the save time.
    save_stats(store, 5);
    EXPECT_EQ(read_text(path), "[]");
    EXPECT_EQ(store.last_save_ms, 5u);
    // This store was not loaded and has been given no path; saving it just clears the flag.
    StatsStore memory_only;
    memory_only.dirty = true;
    save_stats(memory_only, 7);
    EXPECT_FALSE(memory_only.dirty);
}

TEST(LoadStats, ReadsTheFileAsStored) {
    testing::TempFolder folder;
    // Mixes the accepted forms: an object with an unknown field, which is skipped; an array giving
    // the eight fields in order; and an object with fields left out, which become zero. The dates
    // are neither checked nor sorted, and the largest 64-bit number must survive unchanged.
    write_text(folder / "stats.json",
               " [ {\"date\": \"2026-03-02\", \"extra\": [1], \"awake\": 18446744073709551615},\n"
               "   [\"2026-03-01\", 1, 2, 3, 4, 5, 6, 7], {\"date\": \"any text\"} ] \n");
    const StatsStore store = load_stats(folder / "stats.json");
    EXPECT_EQ(store.file_path, folder / "stats.json");
    EXPECT_FALSE(store.prev_tick_ms);
    EXPECT_EQ(store.last_save_ms, 0u);
    EXPECT_FALSE(store.dirty);
    ASSERT_EQ(store.records.size(), 3u);
    EXPECT_EQ(store.records[0], (DayRecord{.date = "2026-03-02", .awake = 18446744073709551615u}));
    EXPECT_EQ(store.records[1], (DayRecord{"2026-03-01", 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(store.records[2], (DayRecord{.date = "any text"}));
}

TEST(LoadStats, UnusableFilesGiveAnEmptyListAndStayOnDisk) {
    // One bad record makes the whole file unusable; no part of it is kept. Among the cases are a
    // number one above the 64-bit maximum, a field given twice, text after the list, an array with
    // nine elements where a record has eight, and a byte order mark.
    const std::string unusable[] = {
        "",
        "{}",
        R"([{"date":"2026-03-01","awake":-1}])",
        R"([{"date":"2026-03-01","awake":1.5}])",
        R"([{"date":"2026-03-01","awake":18446744073709551616}])",
        R"([{"date":"2026-03-01","date":"2026-03-02"}])",
        R"([{"date":1}])",
        R"([{"date":"2026-03-01"}] x)",
        R"([["2026-03-01",0,0,0,0,0,0,0,0]])",
        "[null]",
        "\xEF\xBB\xBF[]",
    };
    for (const std::string& text : unusable) {
        testing::TempFolder folder;
        write_text(folder / "stats.json", text);
        EXPECT_TRUE(load_stats(folder / "stats.json").records.empty()) << text;
        // Loading must not rewrite or remove a file it could not use, so its content is still
        // there for the user.
        EXPECT_EQ(read_text(folder / "stats.json"), text);
    }
    testing::TempFolder empty;
    EXPECT_TRUE(load_stats(empty / "stats.json").records.empty());
    EXPECT_FALSE(std::filesystem::exists(empty / "stats.json"));
}

TEST(ParseDayRecords, ErrorTextsNameTheRecord) {
    const Result<std::vector<DayRecord>> wrong = parse_day_records("[5]");
    ASSERT_FALSE(wrong.ok());
    // The whole text is compared, so its wording and position are fixed by this test.
    EXPECT_EQ(wrong.error(), "invalid type: integer `5`, expected struct DayRecord at line 1 column 3");
    EXPECT_FALSE(parse_day_records("[{\"awake\": 1, \"awake\": 2}]").ok());
}

TEST(DayStats, WholeSecondsRoundedHalfUp) {
    // 499 ms gives 0 s, 500 gives 1, 1499 gives 1, 1500 gives 2 and 999,999 gives 1000. For the
    // largest value, adding 500 before dividing by 1000 would overflow, so the rounding has to
    // work another way.
    const std::vector<DayRecord> records{{"2026-03-01", 499, 500, 1499, 1500, 0, 999'999, 18446744073709551615u}};
    const std::vector<DayStats> stats = day_stats_from_records(records);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0], (DayStats{"2026-03-01", 0, 1, 1, 2, 0, 1000, 18446744073709552u}));
}

TEST(DayStats, RecentDaysTakesTheLastRecordsInListOrder) {
    const StatsStore store = store_with_days(1, 40);  // as a loaded file may hold
    // Pairs of days asked for and records returned. The request is limited to 1 at the low end and
    // 30 at the high end, so 0 gives one record and 365 gives thirty.
    const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {7, 7}, {30, 30}, {365, 30}};
    for (const auto& [days, count] : cases) {
        const std::vector<DayStats> stats = recent_day_stats(store.records, days);
        ASSERT_EQ(stats.size(), count) << days;
        EXPECT_EQ(stats.back().date, march(40));
        // With records up to day 40, a count of 7 starts at day 34, so the result holds the newest
        // records, oldest of them first.
        EXPECT_EQ(stats.front().date, march(static_cast<int>(41 - count)));
    }
    EXPECT_TRUE(recent_day_stats({}, 7).empty());
    // Asking for more days than are stored returns those that exist, without filling up with empty
    // days.
    EXPECT_EQ(recent_day_stats(store_with_days(1, 3).records, 7).size(), 3u);
}

TEST(DayStats, ReplyAndFileWriters) {
    EXPECT_EQ(day_stats_to_json({}), "[]");
    EXPECT_EQ(day_records_to_json({}), "[]");
    // The second date holds a quotation mark, which must come out escaped or the reply would not
    // be valid JSON.
    const std::vector<DayStats> stats{{"2026-03-01", 1, 2, 3, 4, 5, 6, 7}, {"a\"b", 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(
        day_stats_to_json(stats),
        R"([{"date":"2026-03-01","awakeS":1,"manualS":2,"scheduleS":3,"appS":4,"networkS":5,"fullscreenS":6,"deviceS":7},)"
        R"({"date":"a\"b","awakeS":0,"manualS":0,"scheduleS":0,"appS":0,"networkS":0,"fullscreenS":0,"deviceS":0}])");
    // Writes and reads back the file form. The second record sets just its date, so its zero
    // counters have to survive the round trip too.
    const std::vector<DayRecord> records{{"2026-03-01", 1, 2, 3, 4, 5, 6, 7}, {"2026-03-02"}};
    const Result<std::vector<DayRecord>> back = parse_day_records(day_records_to_json(records));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, records);
}

}  // namespace
}  // namespace noctavo
