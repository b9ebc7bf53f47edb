// stats.json as read at start-up: whatever the bytes, reading ends in day records or an
// error text; what is read writes back and reads back equal; the seconds the page is
// shown are the milliseconds rounded; and counting time on top of any file keeps the
// list ordered, at most 30 days long, with counters that never go down.
#include <algorithm>
#include <array>
#include <limits>

#include "core/records/stats.h"
#include "core/session/session.h"
#include "fuzz_support.h"

namespace noctavo::fuzz {
namespace {

void check_rounding(const DayRecord& r, const DayStats& s) {
    const std::array<std::pair<std::uint64_t, std::uint64_t>, 7> pairs{{{r.awake, s.awakeS},
                                                                        {r.manual, s.manualS},
                                                                        {r.schedule, s.scheduleS},
                                                                        {r.app, s.appS},
                                                                        {r.network, s.networkS},
                                                                        {r.fullscreen, s.fullscreenS},
                                                                        {r.device, s.deviceS}}};
    require(r.date == s.date, "a day's statistics keep its date");
    for (const auto& [ms, seconds] : pairs) {
        const unsigned __int128 shown = static_cast<unsigned __int128>(seconds) * 1000;
        const unsigned __int128 real = ms;
        // Half up: real - 500 < shown <= real + 500.
        require(shown + 500 > real && shown <= real + 500, "seconds are the milliseconds rounded half up",
                std::to_string(ms) + " ms shown as " + std::to_string(seconds) + " s");
    }
}

void check_recent(const std::vector<DayRecord>& records) {
    for (const std::uint64_t days : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{30},
                                     std::uint64_t{31}, std::numeric_limits<std::uint64_t>::max()}) {
        const std::vector<DayStats> rows = recent_day_stats(records, days);
        const std::size_t wanted =
            std::min<std::size_t>(records.size(), static_cast<std::size_t>(std::clamp<std::uint64_t>(days, 1, 30)));
        require(rows.size() == wanted, "the reply holds the newest min(days, 30) days, at least one");
        const std::size_t first = records.size() - rows.size();
        for (std::size_t i = 0; i < rows.size(); ++i) check_rounding(records[first + i], rows[i]);
    }
}

const DayRecord* day_of(const std::vector<DayRecord>& records, std::string_view date) {
    for (const DayRecord& r : records) {
        if (r.date == date) return &r;
    }
    return nullptr;
}

// Ticks two seconds apart over days the file has, a later one and an older one.
void check_counting(std::vector<DayRecord> records) {
    StatsStore store;
    store.records = std::move(records);
    std::vector<std::string> dates{"2026-03-05", "0000-01-01", "9999-12-31"};
    for (std::size_t i = 0; i < store.records.size() && i < 4; ++i) dates.push_back(store.records[i].date);

    const std::array<Reason, 2> reasons{Reason::app, Reason::device};
    std::uint64_t now = 1'000'000;
    store.prev_tick_ms = now;
    for (const std::string& date : dates) {
        const std::vector<DayRecord> before = store.records;
        now += 2'000;
        record_tick(store, now, date, /*awake=*/true, /*manual=*/true, reasons);
        for (const DayRecord& old : before) {
            const DayRecord* after = day_of(store.records, old.date);
            if (after == nullptr) continue;  // the oldest day may make room
            // A damaged file may repeat a date; only a day that is there once has one story.
            if (std::count_if(before.begin(), before.end(), [&](const DayRecord& r) { return r.date == old.date; }) >
                1) {
                continue;
            }
            require(after->awake >= old.awake && after->manual >= old.manual && after->app >= old.app &&
                        after->device >= old.device && after->network >= old.network,
                    "counters never go down", old.date);
        }
        if (store.records.size() != before.size()) {
            require(store.records.size() <= max_day_records, "at most 30 days once a day was added");
            require(std::is_sorted(store.records.begin(), store.records.end(),
                                   [](const DayRecord& a, const DayRecord& b) { return a.date < b.date; }),
                    "days in ascending order once a day was added");
        }
    }
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const std::string_view text = as_text(data, size);

    const Result<std::vector<DayRecord>> read = parse_day_records(text);
    if (!read) {
        require(!read.error().empty(), "a refused file says why");
        return 0;
    }
    const std::string written = day_records_to_json(*read);
    const Result<std::vector<DayRecord>> again = parse_day_records(written);
    require(again.ok() && *again == *read, "what is written reads back equal", written);

    check_recent(*read);
    check_counting(*read);
    return 0;
}
