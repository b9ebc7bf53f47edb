#pragma once

// Per-day statistics: how long the computer was kept awake on each local day and for
// which reasons, the last 30 days kept in "stats.json". The store lives in the shared
// application state behind its own mutex; every function here expects the caller to
// hold it, and takes no lock itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_write.h"
#include "core/base/result.h"

namespace noctavo {

// Defined with the session; the codes are 0 schedule, 1 app, 2 network, 3 fullscreen,
// 4 device.
enum class Reason : std::uint8_t;

// One local day, counters in milliseconds. The six breakdown counters overlap: a tick's
// time goes to `manual` and to every rule that held, so they may add up to more than
// `awake`.
struct DayRecord {
    std::string date;  // "%Y-%m-%d"
    std::uint64_t awake = 0;
    std::uint64_t manual = 0;
    std::uint64_t schedule = 0;
    std::uint64_t app = 0;
    std::uint64_t network = 0;
    std::uint64_t fullscreen = 0;
    std::uint64_t device = 0;
    bool operator==(const DayRecord&) const = default;
};

// The same day in whole seconds, rounded half up, as the statistics reply carries it.
struct DayStats {
    std::string date;
    std::uint64_t awakeS = 0;
    std::uint64_t manualS = 0;
    std::uint64_t scheduleS = 0;
    std::uint64_t appS = 0;
    std::uint64_t networkS = 0;
    std::uint64_t fullscreenS = 0;
    std::uint64_t deviceS = 0;
    bool operator==(const DayStats&) const = default;
};

struct StatsStore {
    std::optional<std::uint64_t> prev_tick_ms;       // time of the previous tick, Unix ms
    std::vector<DayRecord> records;                  // ascending dates, at most 30, once a day was inserted
    std::optional<std::filesystem::path> file_path;  // none: kept in memory only
    std::uint64_t last_save_ms = 0;
    bool dirty = false;  // a counter changed since the last save
};

inline constexpr std::uint64_t max_tick_ms = 10'000;
inline constexpr std::size_t max_day_records = 30;
inline constexpr std::uint64_t stats_save_interval_ms = 60'000;

// A JSON array of day records (object or array form), then only JSON white space.
Result<std::vector<DayRecord>> parse_day_records(std::string_view bytes);

// The store for `path`, with the records of the file as stored; an empty list when the
// file is missing or unusable. Never fails and never writes.
StatsStore load_stats(const std::filesystem::path& path);

// Counts the time since the previous tick (at most 10 s) for `date` when `awake`, and
// saves at most once a minute while something is pending.
void record_tick(StatsStore& store, std::uint64_t now_ms, std::string_view date, bool awake, bool manual,
                 std::span<const Reason> reasons);

// Writes the file through "stats.json.tmp" (see replace_file; an unusable file is kept
// as stats.json.bad first). A failure is said on standard error and otherwise ignored:
// the store counts as saved until new time is counted.
void save_stats(StatsStore& store, std::uint64_t now_ms);

std::vector<DayStats> day_stats_from_records(std::span<const DayRecord> records);

// The statistics reply's days: the last `days` records (the last one for 0, at most 30),
// in list order.
std::vector<DayStats> recent_day_stats(std::span<const DayRecord> records, std::uint64_t days);

void write_day_record(JsonWriter& out, const DayRecord& record);
void write_day_stats(JsonWriter& out, const DayStats& stats);
// Compact JSON arrays: the file's text and the statistics reply.
std::string day_records_to_json(std::span<const DayRecord> records);
std::string day_stats_to_json(std::span<const DayStats> stats);

}  // namespace noctavo
