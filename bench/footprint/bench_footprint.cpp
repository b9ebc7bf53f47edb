// The program at rest in the tray, next to the floor (a bare GTK3 program that registers
// a StatusNotifierItem), both started together on a fresh private desktop per run:
//   15 s after a hidden start: the processes, their private (USS) and proportional (PSS)
//   memory summed over every process, and whether WebKit or LLVM is mapped in the tray's
//   own process;
//   then over an idle stretch (every rule off): wakeups per second and CPU time, summed
//   over every thread of every process;
//   then after a show, a close and the page's release delay: the memory again.
// The release delay is shortened for the run (NOCTAVO_PAGE_RELEASE_MS). Medians.
//   bench_footprint [runs] [idle seconds] [program]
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
constexpr int kReleaseMs = 5000;

std::map<std::string, std::vector<double>> figures;

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

void print_tree(const char* label, const std::vector<pid_t>& pids) {
    std::printf("  %s:\n", label);
    for (const pid_t pid : pids) {
        const Memory m = memory_of(pid);
        std::printf("    %-20s USS %6.1f MiB  PSS %6.1f MiB\n", process_name(pid).c_str(), mib(m.uss_kib),
                    mib(m.pss_kib));
    }
}

void one_run(const std::string& program_path, int idle_seconds, bool verbose) {
    BenchDesktop desktop;
    TempDir program_home, floor_home;
    auto env = desktop.environment(program_home);
    env.push_back("NOCTAVO_PAGE_RELEASE_MS=" + std::to_string(kReleaseMs));
    Launched program({program_path, "--hidden"}, env);
    Launched floor({kFloor}, desktop.environment(floor_home));
    const auto item = desktop.wait_registration(program.pid(), 20s);
    if (!item || !desktop.wait_registration(floor.pid(), 20s)) {
        std::fprintf(stderr, "  no tray registration\n");
        return;
    }
    desktop.pump(std::chrono::duration_cast<std::chrono::milliseconds>(program.started() + 15s - Clock::now()));

    const auto tree = process_tree(program.pid());
    const auto floor_tree = process_tree(floor.pid());
    const Memory rest = memory_of(tree);
    const Memory floor_rest = memory_of(floor_tree);
    figures["at rest: processes"].push_back(static_cast<double>(tree.size()));
    figures["at rest: WebKit processes"].push_back(webkit_processes(tree));
    figures["at rest: WebKit mapped in the tray process"].push_back(maps_contain(program.pid(), "libwebkit2gtk"));
    figures["at rest: LLVM mapped in the tray process"].push_back(maps_contain(program.pid(), "libLLVM"));
    figures["at rest: USS MiB"].push_back(mib(rest.uss_kib));
    figures["at rest: PSS MiB"].push_back(mib(rest.pss_kib));
    figures["floor at rest: USS MiB"].push_back(mib(floor_rest.uss_kib));
    figures["floor at rest: PSS MiB"].push_back(mib(floor_rest.pss_kib));
    if (verbose) {
        print_tree("the program's processes at rest", tree);
        print_tree("the floor's processes at rest", floor_tree);
    }

    const auto before = activity_of(tree), floor_before = activity_of(floor_tree);
    const auto threads_before = threads_of(program.pid());
    const auto idle_from = Clock::now();
    desktop.pump(std::chrono::seconds(idle_seconds));
    const double seconds = ms_between(idle_from, Clock::now()) / 1000.0;
    const Activity idle = activity_between(before, activity_of(tree));
    const Activity floor_idle = activity_between(floor_before, activity_of(floor_tree));
    figures["idle: wakeups per second"].push_back(static_cast<double>(idle.switches) / seconds);
    figures["idle: CPU s per 120 s"].push_back(static_cast<double>(idle.cpu_ns) / 1e9 * 120 / seconds);
    figures["floor idle: wakeups per second"].push_back(static_cast<double>(floor_idle.switches) / seconds);
    figures["floor idle: CPU s per 120 s"].push_back(static_cast<double>(floor_idle.cpu_ns) / 1e9 * 120 / seconds);
    if (verbose) {
        std::printf("  threads of the tray's process that woke over the idle stretch:\n");
        for (const auto& t : threads_of(program.pid())) {
            for (const auto& b : threads_before) {
                if (b.tid != t.tid || b.activity.switches == t.activity.switches) continue;
                std::printf("    %-20s %6llu wakeups %8.4f s CPU\n", t.name.c_str(),
                            static_cast<unsigned long long>(t.activity.switches - b.activity.switches),
                            static_cast<double>(t.activity.cpu_ns - b.activity.cpu_ns) / 1e9);
            }
        }
    }

    const auto show = Clock::now();
    desktop.click_menu(*item, "Open Noctavo");
    if (!program.wait_line("page mounted", 30s, show))
        std::fprintf(stderr, "  (no page mounted line after the show)\n");
    desktop.pump(3000ms);
    const auto shown_tree = process_tree(program.pid());
    figures["shown: USS MiB"].push_back(mib(memory_of(shown_tree).uss_kib));
    figures["shown: PSS MiB"].push_back(mib(memory_of(shown_tree).pss_kib));
    if (verbose) print_tree("the program's processes with the window shown", shown_tree);
    const auto window = desktop.shown_window("Noctavo");
    if (window) desktop.ask_to_close(*window);
    desktop.pump(std::chrono::milliseconds(kReleaseMs + 5000));
    const auto released = process_tree(program.pid());
    const Memory back = memory_of(released);
    figures["after close + release: WebKit processes"].push_back(webkit_processes(released));
    figures["after close + release: USS MiB"].push_back(mib(back.uss_kib));
    figures["after close + release: PSS MiB"].push_back(mib(back.pss_kib));
    figures["after close + release: USS above rest, MiB"].push_back(mib(back.uss_kib - rest.uss_kib));
    if (verbose) print_tree("the program's processes after a close and the release delay", released);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 120;
    const std::string program = argc > 3 ? argv[3] : NOCTAVO_BINARY_DIR "/src/noctavo";
    for (int run = 0; run < runs; ++run) one_run(program, idle_seconds, run == runs - 1);
    std::printf("at rest, %s, %d runs of %d s idle, medians:\n", program.c_str(), runs, idle_seconds);
    for (const auto& [what, values] : figures) std::printf("  %-48s %9.3f\n", what.c_str(), median(values));
    std::printf(
        "  targets: no WebKit process, USS <= 12 MiB, <= 1.2 wakeups/s, <= 0.02 s CPU per 120 s;\n"
        "  after close + release within 2 MiB of rest\n");
    return 0;
}
