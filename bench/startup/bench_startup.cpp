// Start-up of the real program, next to the floor (a bare GTK3 program that registers a
// StatusNotifierItem), each run on a fresh private desktop, the three starts of a run in
// alternating order:
//   floor          exec to its item registered with the watcher
//   hidden start   exec to the tray registered; then the first show (the tray's "Open"
//                  entry) to the page mounted; then, after a close, a second show to the
//                  window on screen again
//   shown start    exec to the tray registered and to the page mounted
// "page mounted" is the program's debug line for the page's last start-up subscription,
// right before its first full render. Medians over the runs.
//   bench_startup [runs] [program]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/bench_desktop.h"
#include "support/process_probe.h"

using namespace noctavo::bench;
using namespace std::chrono_literals;
using noctavo::test::TempDir;

namespace {

constexpr const char* kFloor = NOCTAVO_BINARY_DIR "/bench/floor_tray";
constexpr const char* kTitle = "Noctavo";
constexpr const char* kPageMounted = "page mounted";

std::map<std::string, std::vector<double>> figures;

void record(const std::string& what, std::optional<double> ms) {
    if (ms) {
        figures[what].push_back(*ms);
    } else {
        std::fprintf(stderr, "  no figure for %s\n", what.c_str());
    }
}

std::optional<double> registered_after(BenchDesktop& desktop, Launched& program) {
    const auto item = desktop.wait_registration(program.pid(), 20s);
    if (!item) return std::nullopt;
    return ms_between(program.started(), item->at);
}

// The floor as it is, and once more with GTK's GL probe off as the program has it: the
// probe alone costs a bare GTK program most of its start.
void floor_start(BenchDesktop& desktop) {
    TempDir home;
    Launched floor({kFloor}, desktop.environment(home));
    record("floor: exec -> tray registered", registered_after(desktop, floor));
    auto env = desktop.environment(home);
    env.push_back("GDK_GL=disable");
    Launched without_gl({kFloor}, env);
    record("floor, GL probe off: exec -> tray registered", registered_after(desktop, without_gl));
}

std::optional<xcb_window_t> wait_window(BenchDesktop& desktop, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (auto window = desktop.shown_window(kTitle)) return window;
        usleep(500);
    }
    return std::nullopt;
}

void hidden_start(BenchDesktop& desktop, const std::string& program_path) {
    TempDir home;
    Launched program({program_path, "--hidden"}, desktop.environment(home));
    const auto item = desktop.wait_registration(program.pid(), 20s);
    if (!item) {
        record("hidden start: exec -> tray registered", std::nullopt);
        return;
    }
    record("hidden start: exec -> tray registered", ms_between(program.started(), item->at));
    desktop.pump(1500ms);  // at rest

    const auto show = Clock::now();
    if (!desktop.click_menu(*item, "Open Noctavo")) {
        std::fprintf(stderr, "  no \"Open Noctavo\" entry\n");
        return;
    }
    const auto window = wait_window(desktop, 20s);
    record("first show: -> window on screen", window ? std::optional(ms_between(show, Clock::now())) : std::nullopt);
    if (const auto mounted = program.wait_line(kPageMounted, 30s, show)) {
        record("first show: -> page mounted", ms_between(show, *mounted));
    }
    if (!window) return;
    desktop.pump(1000ms);

    desktop.ask_to_close(*window);
    const auto closed_by = Clock::now() + 10s;
    while (desktop.window_viewable(*window) && Clock::now() < closed_by) usleep(1000);
    desktop.pump(500ms);
    const auto again = Clock::now();
    desktop.click_menu(*item, "Open Noctavo");
    const auto shown = wait_window(desktop, 10s);
    record("show again after a close: -> window on screen",
           shown ? std::optional(ms_between(again, Clock::now())) : std::nullopt);
}

void shown_start(BenchDesktop& desktop, const std::string& program_path) {
    TempDir home;
    Launched program({program_path}, desktop.environment(home));
    record("shown start: exec -> tray registered", registered_after(desktop, program));
    if (const auto mounted = program.wait_line(kPageMounted, 30s)) {
        record("shown start: exec -> page mounted", ms_between(program.started(), *mounted));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    const std::string program = argc > 2 ? argv[2] : NOCTAVO_BINARY_DIR "/src/noctavo";
    for (int run = -1; run < runs; ++run) {
        BenchDesktop desktop;
        if (run < 0) {  // warms the page cache for the binaries and WebKit's own
            shown_start(desktop, program);
            floor_start(desktop);
            figures.clear();
            continue;
        }
        if (run % 2 == 0) {
            floor_start(desktop);
            hidden_start(desktop, program);
            shown_start(desktop, program);
        } else {
            shown_start(desktop, program);
            hidden_start(desktop, program);
            floor_start(desktop);
        }
    }
    std::printf("start-up of %s, %d runs, medians:\n", program.c_str(), runs);
    for (const auto& [what, values] : figures) {
        std::printf("  %-48s %8.1f ms  (%zu runs:", what.c_str(), median(values), values.size());
        for (const double v : values) std::printf(" %.0f", v);
        std::printf(")\n");
    }
    const double floor = median(figures["floor: exec -> tray registered"]);
    const double hidden = median(figures["hidden start: exec -> tray registered"]);
    if (floor > 0) std::printf("  hidden start tray / floor: %.2f (target <= 1.5)\n", hidden / floor);
    return 0;
}
