/*
 * Adds up awake time per day and per reason, keeps it in a JSON file and prepares it for the
 * statistics reply. A StatsStore carries the state between calls: load_stats fills it once, then
 * record_tick measures the gap since its previous call, credits it to the day's record and calls
 * save_stats when counts are pending and the interval has passed. Records stay in milliseconds in
 * memory and on disk; day_stats_from_records rounds to seconds for the reply, so rounding does not
 * build up over saves.
 */
#include "core/records/stats.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/base/json_fields.h"
#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/records/file_replace.h"

namespace noctavo {

namespace {

using json_read::Node;
using json_read::Reader;
using json_read::ReadFailure;

// The dates as text and the counters as plain numbers.
template <typename T>
void write_value(JsonWriter& out, const T& value) {
    out.value(value);
}

// Used for reading and writing alike, and its order is also the position of the values in the
// array form, so a counter added in the middle would shift the later ones in stored arrays.
constexpr std::array day_record_fields{
    NOCTAVO_JSON_FIELD(DayRecord, date, r.read_text(n)),
    NOCTAVO_JSON_FIELD(DayRecord, awake, r.read_unsigned<std::uint64_t>(n)),
    NOCTAVO_JSON_FIELD(DayRecord, manual, r.read_unsigned<std::uint64_t>(n)),
    NOCTAVO_JSON_FIELD(DayRecord, schedule, r.read_unsigned<std::uint64_t>(n)),
    NOCTAVO_JSON_FIELD(DayRecord, app, r.read_unsigned<std::uint64_t>(n)),
    NOCTAVO_JSON_FIELD(DayRecord, network, r.read_unsigned<std::uint64_t>(n)),
    NOCTAVO_JSON_FIELD(DayRecord, fullscreen, r.read_unsigned<std::uint64_t>(n)),
    NOCTAVO_JSON_FIELD(DayRecord, device, r.read_unsigned<std::uint64_t>(n)),
};

// Only written: the statistics reply.
// clang-format off
constexpr std::array day_stats_members{
    NOCTAVO_JSON_MEMBER(DayStats, date),
    NOCTAVO_JSON_MEMBER(DayStats, awakeS),
    NOCTAVO_JSON_MEMBER(DayStats, manualS),
    NOCTAVO_JSON_MEMBER(DayStats, scheduleS),
    NOCTAVO_JSON_MEMBER(DayStats, appS),
    NOCTAVO_JSON_MEMBER(DayStats, networkS),
    NOCTAVO_JSON_MEMBER(DayStats, fullscreenS),
    NOCTAVO_JSON_MEMBER(DayStats, deviceS),
};
// clang-format on

DayRecord read_day_record(const Reader& reader, const Node& node) {
    // The date is taken as any text. The ordering in record_tick relies on it having the
    // year-month-day form.
    return reader.read_record<DayRecord>(node, "struct DayRecord", day_record_fields);
}

// The pointer refers into the vector and is invalid after an insertion, a sort or an erase, which
// is why record_tick searches again after those.
DayRecord* find_day(std::vector<DayRecord>& records, std::string_view date) {
    const auto it = std::find_if(records.begin(), records.end(), [&](const DayRecord& r) { return r.date == date; });
    return it == records.end() ? nullptr : &*it;
}

// Works on the numeric codes listed with the declaration of Reason, so the cases must be kept in
// step with them. An unknown code gives null, which record_tick skips. Manual time has no code; it
// arrives as a separate flag.
std::uint64_t* reason_counter(DayRecord& record, Reason reason) {
    switch (static_cast<std::uint8_t>(reason)) {
        case 0:
            return &record.schedule;
        case 1:
            return &record.app;
        case 2:
            return &record.network;
        case 3:
            return &record.fullscreen;
        case 4:
            return &record.device;
        default:
            return nullptr;
    }
}

// A counter read from the file may already be near the top of its range; it stays there
// instead of wrapping round to a small number.
void add_saturating(std::uint64_t& counter, std::uint64_t add) {
    // Comparing with max - add keeps the test itself from overflowing. With the counter at max - 5
    // and 10 to add, the limit is max - 10, so the result is max.
    counter = counter > std::numeric_limits<std::uint64_t>::max() - add ? std::numeric_limits<std::uint64_t>::max()
                                                                        : counter + add;
}

// 1499 ms gives 1 and 1500 gives 2. Rounding by the remainder avoids adding 500 first, which could
// wrap for a counter near its maximum.
std::uint64_t whole_seconds(std::uint64_t ms) { return ms / 1000 + (ms % 1000 >= 500 ? 1 : 0); }

}  // namespace

// Keeps the records in file order: nothing here sorts, merges equal dates or cuts the list to its
// maximum length.
Result<std::vector<DayRecord>> parse_day_records(std::string_view bytes) {
    Result<json_read::Document> document = json_read::parse_document(bytes);
    if (!document) return fail(document.error());
    const Reader reader(&bytes);
    try {
        std::vector<DayRecord> records =
            reader.read_list<DayRecord>(document->root, [&](const Node& n) { return read_day_record(reader, n); });
        reader.check_trailing(*document);
        return records;
    } catch (const ReadFailure& failure) {
        return fail(failure.text);
    }
}

// The path is set before the read, so a store whose file is missing can still save later.
// prev_tick_ms stays empty, so the first tick counts no time. last_save_ms stays 0, far behind any
// present Unix time, so the first counted tick is saved at once.
StatsStore load_stats(const std::filesystem::path& path) {
    StatsStore store;
    store.file_path = path;
    if (Result<std::string> bytes = read_file(path)) {
        if (Result<std::vector<DayRecord>> records = parse_day_records(*bytes)) store.records = std::move(*records);
    }
    return store;
}

void record_tick(StatsStore& store, std::uint64_t now_ms, std::string_view date, bool awake, bool manual,
                 std::span<const Reason> reasons) {
    std::uint64_t elapsed = 0;
    // The first tick, or a clock that was set back, counts nothing; the comparison also keeps the
    // unsigned subtraction from wrapping.
    if (store.prev_tick_ms && now_ms >= *store.prev_tick_ms) elapsed = now_ms - *store.prev_tick_ms;
    // Moved forward even when not awake. Otherwise the first awake tick after a pause would be
    // credited with the pause.
    store.prev_tick_ms = now_ms;

    if (awake && elapsed > 0) {
        // A long gap between ticks counts as 10 s at most: 45,000 ms adds 10,000. The whole amount
        // goes to `date`, even if the gap began before midnight.
        const std::uint64_t add = std::min(elapsed, max_tick_ms);
        DayRecord* day = find_day(store.records, date);
        if (day == nullptr) {
            store.records.push_back(DayRecord{.date = std::string(date)});
            if (store.records.size() >= 2) {
                // Comparing the dates as text gives calendar order because year, month and day
                // come in that order with fixed widths. It must precede the cut below, which takes
                // the oldest from the front. An unordered list from the file is first put in order
                // here.
                std::stable_sort(store.records.begin(), store.records.end(),
                                 [](const DayRecord& a, const DayRecord& b) { return a.date < b.date; });
            }
            if (store.records.size() > max_day_records) {
                // Removes the whole excess and not just one record: 41 records lose the first 11.
                store.records.erase(
                    store.records.begin(),
                    store.records.begin() + static_cast<std::ptrdiff_t>(store.records.size() - max_day_records));
            }
            // A date older than all 30 kept days is cut again at once: such a tick counts
            // nothing, so the list stays ordered, at most 30 long, and free of a day that
            // the next insertion would drop anyway.
            day = find_day(store.records, date);
        }
        if (day != nullptr) {
            add_saturating(day->awake, add);
            if (manual) add_saturating(day->manual, add);
            // The full amount goes to each listed reason and is not divided among them. A reason
            // listed twice would be added twice, so the caller must list it once.
            for (const Reason reason : reasons) {
                if (std::uint64_t* counter = reason_counter(*day, reason)) add_saturating(*counter, add);
            }
            store.dirty = true;
        }
    }
    // Also reached by ticks that are not awake, so counts still pending when the awake time ends
    // are saved by a later tick.
    if (!store.dirty) return;

    // After the clock was set back this gives 0 and not a huge wrapped difference, which would
    // trigger a save on the spot.
    const std::uint64_t since_save = now_ms >= store.last_save_ms ? now_ms - store.last_save_ms : 0;
    if (since_save >= stats_save_interval_ms) save_stats(store, now_ms);
}

void save_stats(StatsStore& store, std::uint64_t now_ms) {
    // Marked saved before writing: a failed write waits for new counts and another minute.
    store.last_save_ms = now_ms;
    // Cleared even without a path, so a store kept in memory also comes here no more than once per
    // interval.
    store.dirty = false;
    if (!store.file_path) return;
    // A folder that cannot be made shows in the write's own failure.
    (void)create_parent_folders(*store.file_path);
    // The callback applies the same test as load_stats, so a file that could not be loaded is not
    // taken for a usable one here.
    const Status saved =
        replace_file(*store.file_path, day_records_to_json(store.records), [](std::string_view bytes) -> Status {
            if (Result<std::vector<DayRecord>> parsed = parse_day_records(bytes); !parsed) return fail(parsed.error());
            return {};
        });
    // Said like a failed settings save; the records stay in memory for the next try.
    if (!saved) log_line("could not save statistics: " + saved.error());
}

std::vector<DayStats> day_stats_from_records(std::span<const DayRecord> records) {
    std::vector<DayStats> out;
    out.reserve(records.size());
    for (const DayRecord& r : records) {
        // Filled by position, and the seven counters share one type, so a swapped pair would
        // compile unnoticed; keep the order of the DayStats declaration.
        out.push_back(DayStats{r.date, whole_seconds(r.awake), whole_seconds(r.manual), whole_seconds(r.schedule),
                               whole_seconds(r.app), whole_seconds(r.network), whole_seconds(r.fullscreen),
                               whole_seconds(r.device)});
    }
    return out;
}

// Counts records, not calendar days, so days without a record are not filled in. With 12 records,
// days = 0 gives the last one and days = 100 is cut to 30 and then to 12. As n cannot exceed the
// size, the subtraction cannot wrap, and an empty list gives an empty result.
std::vector<DayStats> recent_day_stats(std::span<const DayRecord> records, std::uint64_t days) {
    const std::uint64_t wanted = days == 0 ? 1 : std::min<std::uint64_t>(days, max_day_records);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, records.size()));
    return day_stats_from_records(records.subspan(records.size() - n));
}

void write_day_record(JsonWriter& out, const DayRecord& record) { write_record(out, record, day_record_fields); }

void write_day_stats(JsonWriter& out, const DayStats& stats) { write_record(out, stats, day_stats_members); }

std::string day_records_to_json(std::span<const DayRecord> records) {
    JsonWriter out;
    out.begin_array();
    for (const DayRecord& record : records) write_day_record(out, record);
    out.end_array();
    return out.take();
}

std::string day_stats_to_json(std::span<const DayStats> stats) {
    JsonWriter out;
    out.begin_array();
    for (const DayStats& day : stats) write_day_stats(out, day);
    out.end_array();
    return out.take();
}

}  // namespace noctavo
