// The cost of one save of each stored file, as the program makes it now (a fresh
// temporary file flushed to the disk, the file it replaces checked and the folder
// flushed after the rename) next to the replacement it had before (a temporary file
// written through stdio and renamed, nothing flushed), in the same run, on the same
// folder, one round of each in turn so that both meet the same disk.
//
// The folder is the system's temporary folder, or the one given as the first argument:
// a folder in memory (tmpfs) makes every flush free, so measure on a real disk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/records/file_replace.h"
#include "core/records/settings_json.h"
#include "core/records/stats.h"

using namespace noctavo;
using Stopwatch = std::chrono::steady_clock;

namespace {

constexpr int kWarmup = 20;
constexpr int kRounds = 300;

// The replacement as it was: stdio, one unbuffered write, close, rename; no flush.
bool replace_without_flush(const std::filesystem::path& path, const std::string& contents) {
    const std::filesystem::path temporary = temporary_path_for(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    if (std::fclose(file) != 0 || !written) return false;
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

double percentile_us(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

template <typename Save>
std::vector<double> time_rounds(Save&& save, std::vector<double>& reference, const std::filesystem::path& path,
                                const std::string& contents, bool& failed) {
    std::vector<double> now;
    for (int i = 0; i < kWarmup + kRounds; ++i) {
        const auto t0 = Stopwatch::now();
        failed |= !replace_without_flush(path, contents);
        const auto t1 = Stopwatch::now();
        failed |= !save();
        const auto t2 = Stopwatch::now();
        if (i < kWarmup) continue;
        reference.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        now.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    return now;
}

void report(const char* what, std::size_t bytes, const std::vector<double>& now, const std::vector<double>& before) {
    std::printf(
        "%s (%zu bytes): median %.1f us (p90 %.1f) per save; before, without flushes: median %.1f us (p90 %.1f)\n",
        what, bytes, percentile_us(now, 0.5), percentile_us(now, 0.9), percentile_us(before, 0.5),
        percentile_us(before, 0.9));
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const auto dir = base / ("noctavo-bench-save-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    bool failed = false;

    const Settings settings;
    const auto settings_path = dir / "settings.json";
    const std::string settings_text = settings_to_pretty_json(settings);
    std::vector<double> settings_before;
    const std::vector<double> settings_now =
        time_rounds([&] { return save_settings_file(settings, settings_path).ok(); }, settings_before, settings_path,
                    settings_text, failed);

    // A full month of statistics, as the file holds in steady use.
    StatsStore stats;
    stats.file_path = dir / "stats.json";
    for (int day = 1; day <= 30; ++day) {
        char date[16];
        std::snprintf(date, sizeof date, "2026-03-%02d", day);
        stats.records.push_back(DayRecord{date, 28'800'000, 3'600'000, 25'200'000, 1'800'000, 0, 900'000, 0});
    }
    const std::string stats_text = day_records_to_json(stats.records);
    std::vector<double> stats_before;
    const std::vector<double> stats_now = time_rounds(
        [&] {
            save_stats(stats, 1);
            return true;
        },
        stats_before, *stats.file_path, stats_text, failed);

    std::printf("folder: %s\n", dir.parent_path().c_str());
    report("save_settings_file, default settings", settings_text.size(), settings_now, settings_before);
    report("save_stats, 30 days", stats_text.size(), stats_now, stats_before);

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (failed) {
        std::fputs("bench_save: a save failed\n", stderr);
        return 1;
    }
    return 0;
}
