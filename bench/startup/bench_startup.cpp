// Start-up of the real program, next to the floor (a bare GTK3 program that registers a
// StatusNotifierItem), each start on a fresh private desktop of its own, the starts of a
// run in alternating order:
//   floor          exec to its item registered with the watcher
//   hidden start   exec to the tray registered; then the first show (the tray's "Open"
//                  entry) to the page mounted; then, after a close, a second show to the
//                  same window on screen again
//   shown start    exec to the tray registered and to the page mounted
// "page mounted" is the program's debug line for the page's own mark, sent once its
// start-up subscriptions are in place, right before its first full render. Medians over
// the runs.
//   bench_startup [runs] [program]
#include <cstdio>
#include <cstdlib>
#include <functional>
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
// probe alone costs a bare GTK program most of its start (and more on a display where no
// program has used GL yet, as on every fresh desktop here).
void floor_start(BenchDesktop& desktop, bool gl_probe) {
    TempDir home;
    auto env = desktop.environment(home);
    if (!gl_probe) env.push_back("GDK_GL=disable");
    Launched floor({kFloor}, env);
    record(gl_probe ? "floor: exec -> tray registered" : "floor, GL probe off: exec -> tray registered",
           registered_after(desktop, floor));
}

std::optional<xcb_window_t> wait_window(BenchDesktop& desktop, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (auto window = desktop.shown_window(kTitle)) return window;
        usleep(1000);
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
    // Nothing asks the display anything meanwhile: the page's process talks to it as it
    // starts, and the shown start, which this is held against, has no one polling either.
    if (const auto mounted = program.wait_line(kPageMounted, 30s, show)) {
        record("first show: -> page mounted", ms_between(show, *mounted));
    }
    const auto window = wait_window(desktop, 20s);
    if (!window) return;
    desktop.pump(1000ms);

    desktop.ask_to_close(*window);
    const auto closed_by = Clock::now() + 10s;
    while (desktop.window_viewable(*window) && Clock::now() < closed_by) usleep(1000);
    desktop.pump(500ms);
    // The same window comes back: only its map state is asked for.
    const auto again = Clock::now();
    desktop.click_menu(*item, "Open Noctavo");
    const auto shown_by = again + 10s;
    while (!desktop.window_viewable(*window) && Clock::now() < shown_by) usleep(500);
    record("show again after a close: -> window on screen",
           desktop.window_viewable(*window) ? std::optional(ms_between(again, Clock::now())) : std::nullopt);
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
    // Every start on a desktop of its own, in an order that turns round from run to run.
    const std::vector<std::function<void(BenchDesktop&)>> starts = {
        [](BenchDesktop& d) { floor_start(d, true); },
        [](BenchDesktop& d) { floor_start(d, false); },
        [&](BenchDesktop& d) { hidden_start(d, program); },
        [&](BenchDesktop& d) { shown_start(d, program); },
    };
    {
        BenchDesktop desktop;  // warms the page cache for the binaries and WebKit's own
        shown_start(desktop, program);
        floor_start(desktop, true);
        figures.clear();
    }
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            BenchDesktop desktop;
            starts[(run % 2 == 0) ? i : starts.size() - 1 - i](desktop);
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
    const double floor_without_gl = median(figures["floor, GL probe off: exec -> tray registered"]);
    if (floor > 0) std::printf("  hidden start tray / floor: %.2f (target <= 1.5)\n", hidden / floor);
    if (floor_without_gl > 0)
        std::printf("  hidden start tray / floor with GL probe off: %.2f\n", hidden / floor_without_gl);
    return 0;
}
