// What the tick's sensor step costs, against a bare scan of procfs (list it, then read
// each process's executable link and command name), with 300 idle child processes and a
// few windows on a private X server:
//   cold    the first step with the application rule on (everything read once)
//   steady  later steps with the application rule on, nothing started or ended
//   churn   later steps before which a process started or ended (by chance on a shared
//           machine, and on purpose), so the process directory is listed again
//   off     steps with every rule off (battery, network, full screen only)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rules/rules.h"
#include "core/rules/sensor_step.h"
#include "handles/fd.h"
#include "platform/linux/proc_process_table.h"
#include "platform/linux/sysfs_battery.h"
#include "platform/linux/system_sensors.h"
#include "platform/linux/upower_battery.h"
#include "support/private_buses.h"
#include "support/proc_scan.h"
#include "support/x_server.h"

namespace {

using namespace noctavo;
using namespace noctavo::platform;
using noctavo::bench::bare_scan;
using noctavo::bench::idle_children;
using Ns = std::chrono::nanoseconds;

constexpr int kChildren = 300;
constexpr int kWindows = 12;

class RealClock final : public Clock {
public:
    std::uint64_t now_ms() override {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
    }
    LocalDateTime local_now() override {
        const time_t t = time(nullptr);
        tm local{};
        localtime_r(&t, &local);
        return {local.tm_year + 1900,
                local.tm_mon + 1,
                local.tm_mday,
                local.tm_hour,
                local.tm_min,
                local.tm_sec,
                static_cast<std::uint8_t>((local.tm_wday + 6) % 7)};
    }
    std::uint64_t monotonic_ns() override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

double time_once(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median_of(int runs, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(time_once(f));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void read_net_dev() {
    char buf[8192];
    const UniqueFd fd(open("/proc/net/dev", O_RDONLY | O_CLOEXEC));
    if (!fd) return;
    while (read(fd.get(), buf, sizeof buf) > 0) {
    }
}

std::size_t client_count(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    const std::size_t n = r ? static_cast<std::size_t>(xcb_get_property_value_length(r)) / 4 : 0;
    std::free(r);
    return n;
}

bool wait_for_clients(xcb_connection_t* c, xcb_window_t root, xcb_atom_t list, std::size_t n) {
    for (int i = 0; i < 100; ++i) {
        if (client_count(c, root, list) >= n) return true;
        usleep(20'000);
    }
    return false;
}

// Windows titled like applications', owned (by _NET_WM_PID) by some of the children. The
// connection stays open for the benchmark's life: closing it would close the windows.
xcb_connection_t* make_windows(const std::string& display, const std::vector<pid_t>& owners) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) return c;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto atom = [&](const char* name) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    const xcb_atom_t pid_atom = atom("_NET_WM_PID"), list = atom("_NET_CLIENT_LIST");
    auto window = [&](const std::string& title, std::uint32_t pid) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                            title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pid_atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, w);
        xcb_flush(c);
        return w;
    };
    // The window manager drops map requests while it is still starting.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const xcb_window_t probe = window("probe", 1);
        const bool managed = wait_for_clients(c, root, list, 1);
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        if (managed) break;
    }
    while (client_count(c, root, list) > 0) usleep(20'000);
    for (std::size_t i = 0; i < owners.size(); ++i)
        window("Window " + std::to_string(i), static_cast<std::uint32_t>(owners[i]));
    if (!wait_for_clients(c, root, list, owners.size())) std::printf("the window manager took too long\n");
    return c;
}

}  // namespace

int main() {
    // UPower as a laptop has it (python-dbusmock on a private system bus), so that the
    // battery is read through the caching proxy rather than sysfs.
    std::unique_ptr<test::PrivateBuses> buses;
    try {
        buses = std::make_unique<test::PrivateBuses>();
        buses->start_template(test::Bus::system, "upower", "org.freedesktop.UPower");
        buses->call(test::Bus::system, "org.freedesktop.UPower", "/org/freedesktop/UPower",
                    "org.freedesktop.DBus.Mock.AddDischargingBattery", {"BAT0", "Battery", "64.0", "3600"});
    } catch (const std::exception& e) {
        std::printf("no private UPower (%s): the battery comes from sysfs\n", e.what());
    }

    std::unique_ptr<test::XServer> x;
    try {
        x = std::make_unique<test::XServer>(true);
    } catch (const std::exception& e) {
        std::printf("no X server (%s): windows not measured\n", e.what());
    }

    const std::vector<pid_t> children = idle_children(kChildren);
    if (x) {
        make_windows(x->display(), std::vector<pid_t>(children.begin(), children.begin() + kWindows));
    }

    const std::size_t processes = bare_scan(false);
    const double bare = median_of(21, [] { bare_scan(true); });
    const double readdir_only = median_of(21, [] { bare_scan(false); });
    const double net_dev = median_of(200, read_net_dev);

    RealClock clock;
    // What start-up has done before the first tick: ICU and the time zone are loaded.
    (void)normalize_process_name("Warm Up");
    (void)clock.local_now();

    Settings on;
    on.apps.enabled = true;
    on.apps.entries = {{"Nothing Like It", "no-such-process"}};
    const Settings off;
    std::size_t apps = 0;
    std::optional<std::uint64_t> busy;
    auto step = [&](MonitorState& monitor, const Settings& s) {
        const SensorReadings r = read_sensors(monitor, s, clock);
        apps = r.running_apps.size();
        (void)evaluate_rules(s, r, clock.now_ms(), busy);
    };

    // The machine is shared: each measured step is paired with a bare scan taken right
    // before it, and the ratios' median is reported.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };

    // Every cold step starts from new sensors: a new process table, X connection and
    // desktop-entry index, nothing cached.
    std::vector<double> colds, cold_ratios;
    const char* battery = "none";
    for (int i = 0; i < 11; ++i) {
        SensorSet sensors = system_sensors();
        battery = dynamic_cast<UPowerBattery*>(sensors.battery.get()) ? "UPower" : "sysfs";
        MonitorState fresh = monitor_state_new(std::move(sensors), clock);
        const double b = time_once([] { bare_scan(true); });
        colds.push_back(time_once([&] { step(fresh, on); }));
        cold_ratios.push_back(colds.back() / b);
    }

    MonitorState monitor = monitor_state_new(system_sensors(), clock);
    step(monitor, on);
    const double second = time_once([&] { step(monitor, on); });  // new processes are read a second time
    // Steady steps are those before which no process started or ended anywhere; on a
    // shared machine other people's processes come and go, and such steps are churn.
    auto* table = dynamic_cast<ProcProcessTable*>(monitor.processes.get());
    std::vector<double> steadies, steady_ratios, churns, churn_ratios;
    std::size_t attempts = 0, probes = 0;
    while (steadies.size() < 31 && attempts < 500) {
        ++attempts;
        const double b = time_once([] { bare_scan(true); });
        const double t = time_once([&] { step(monitor, on); });
        if (table && table->last_listed()) {
            churns.push_back(t);
            churn_ratios.push_back(t / b);
            continue;
        }
        steadies.push_back(t);
        steady_ratios.push_back(t / b);
        if (table) probes += table->last_probe_count();
    }
    const std::size_t churned = churns.size();
    // Churn made on purpose: a short-lived process comes and goes before each step.
    for (int i = 0; i < 31; ++i) {
        const pid_t brief = fork();
        if (brief == 0) _exit(0);
        if (brief > 0) waitpid(brief, nullptr, 0);
        const double b = time_once([] { bare_scan(true); });
        churns.push_back(time_once([&] { step(monitor, on); }));
        churn_ratios.push_back(churns.back() / b);
    }
    const double cold = median(colds), cold_ratio = median(cold_ratios);
    const double steady = steadies.empty() ? 0 : median(steadies);
    const double steady_ratio = steady_ratios.empty() ? 0 : median(steady_ratios);
    const double churn = median(churns), churn_ratio = median(churn_ratios);
    const std::size_t listed = apps;
    const double rules_off = median_of(1000, [&] { step(monitor, off); });

    std::printf("processes: %zu (%d idle children), windowed applications listed: %zu, battery source: %s\n", processes,
                kChildren, listed, battery);
    std::printf(
        "bare scan of /proc (readdir, exe link, comm): %.0f us; readdir alone: %.0f us; "
        "one read of /proc/net/dev: %.1f us\n",
        bare, readdir_only, net_dev);
    std::printf("cold step, app rule on:   %8.0f us; %.2f x bare scan (target <= 1.2), median of 11 pairs\n", cold,
                cold_ratio);
    std::printf("second step, app rule on: %8.0f us; %.2f x bare scan (young processes read once more)\n", second,
                second / bare);
    std::printf("steady step, app rule on: %8.0f us; %.2f x bare scan (target <= 0.2), median of %zu pairs\n", steady,
                steady_ratio, steadies.size());
    std::printf("  executable links compared: %.0f per steady step\n",
                steadies.empty() ? 0.0 : static_cast<double>(probes) / static_cast<double>(steadies.size()));
    std::printf(
        "churn step, app rule on:  %8.0f us; %.2f x bare scan (a process came or went before it), median of %zu pairs "
        "(%zu by chance)\n",
        churn, churn_ratio, churns.size(), churned);
    std::printf("step with every rule off: %8.1f us  (target <= 100 us), median of 1000\n", rules_off);

    for (pid_t pid : children) kill(pid, SIGKILL);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    return 0;
}
