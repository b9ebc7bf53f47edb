// The real program's engine thread with the application rule on and 5,000 processes on
// the machine (idle children of the benchmark), on a private desktop with a few windows:
// its CPU time per tick, next to a bare scan of procfs in the same run on the
// benchmark's own thread: the listing alone (what a tick costs at least when no process
// came or went), and the listing with each process's executable link and command name.
// The engine thread is the program's thread that spends the most CPU once it is at rest.
//   bench_engine_cpu [processes] [seconds] [program]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bench_desktop.h"
#include "support/proc_scan.h"
#include "support/process_probe.h"

using namespace noctavo::bench;
using namespace std::chrono_literals;
using noctavo::test::TempDir;

namespace {

constexpr double kTickSeconds = 2.0;

constexpr const char* kSettings = R"({
  "apps": {"enabled": true, "entries": [{"name": "No Such Program", "process": "nosuchprogram"},
                                        {"name": "Another Absent One", "process": "anotherabsentone"}]}
})";

double thread_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::string program_path = argc > 3 ? argv[3] : NOCTAVO_BINARY_DIR "/src/noctavo";

    BenchDesktop desktop;
    const int on_machine = static_cast<int>(bare_scan());
    const auto children = idle_children(std::max(0, wanted - on_machine));
    TempDir home;
    std::filesystem::create_directories(home / "data/com.quoxalabs.noctavo");
    std::ofstream(home / "data/com.quoxalabs.noctavo/settings.json") << kSettings;
    Launched program({program_path, "--hidden"}, desktop.environment(home));
    if (!desktop.wait_registration(program.pid(), 30s)) {
        std::fprintf(stderr, "no tray registration\n");
        return 1;
    }
    desktop.pump(8000ms);  // the first ticks read every process once

    const auto before = threads_of(program.pid());
    const auto from = Clock::now();
    std::vector<double> scans, listings;
    while (Clock::now() - from < std::chrono::seconds(seconds)) {
        const double t0 = thread_cpu_ms();
        bare_scan();
        const double t1 = thread_cpu_ms();
        bare_scan(false);
        listings.push_back(thread_cpu_ms() - t1);
        scans.push_back(t1 - t0);
        desktop.pump(1000ms);
    }
    const double elapsed = ms_between(from, Clock::now()) / 1000.0;
    double busiest_ms = 0;
    std::uint64_t busiest_wakeups = 0;
    for (const auto& t : threads_of(program.pid())) {
        for (const auto& b : before) {
            if (b.tid != t.tid) continue;
            const double ms = static_cast<double>(t.activity.cpu_ns - b.activity.cpu_ns) / 1e6;
            if (ms > busiest_ms) {
                busiest_ms = ms;
                busiest_wakeups = t.activity.switches - b.activity.switches;
            }
        }
    }
    const double ticks = elapsed / kTickSeconds;
    std::printf("%s, application rule on, %zu processes on the machine, %.0f s:\n", program_path.c_str(), bare_scan(),
                elapsed);
    std::printf("  engine thread: %.2f ms CPU per tick (%.1f wakeups per tick)\n", busiest_ms / ticks,
                static_cast<double>(busiest_wakeups) / ticks);
    std::printf(
        "  bare /proc scan: listing alone %.2f ms CPU; listing, exe link and comm %.2f ms CPU (medians of %zu)\n",
        median(listings), median(scans), scans.size());
    for (const pid_t pid : children) kill(pid, SIGKILL);
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    return 0;
}
