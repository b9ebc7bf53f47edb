#pragma once
// The sensor state kept from one tick to the next. Every use holds the monitor lock of
// the application state for its whole length.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ports/clock.h"
#include "core/ports/sensors.h"

namespace noctavo {

// One interface's running totals, now and as of the refresh before.
struct NetworkTotals {
    std::string name;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    std::uint64_t previous_received = 0;
    std::uint64_t previous_sent = 0;
    bool operator==(const NetworkTotals&) const = default;
};

struct MonitorState {
    std::unique_ptr<ProcessTable> processes;
    std::vector<Disk> disks;
    std::uint64_t net_sampled_at_ns = 0;  // monotonic time of the last network sample
    std::vector<NetworkTotals> networks;
    // Executable path -> display name, or the remembered absence of one. Only grows.
    std::map<std::string, std::optional<std::string>> display_names;
    std::unique_ptr<BatterySource> battery_source;  // null: no battery source

    // Where the members above are read from; a missing sensor reads as nothing.
    std::unique_ptr<WindowSource> windows;
    std::unique_ptr<AppNameSource> app_names;
    std::unique_ptr<NetworkCounters> network_source;
    std::unique_ptr<DiskSource> disk_source;
    std::unique_ptr<AppFolders> app_folders;
    // Raw process name -> normalised form: process names repeat, and lower-casing every
    // one of them on every tick would cost more than the refresh itself.
    std::unordered_map<std::string, std::string> normalized_names;
    // The set of normalised names as of the process table's generation below.
    std::unordered_set<std::string> process_names;
    std::optional<std::uint64_t> process_names_generation;
};

// Takes over the sensors and reads the network counters once, so that the first tick
// measures from now.
MonitorState monitor_state_new(SensorSet sensors, Clock& clock);

// Replaces the totals with `fresh`: known interfaces keep their totals as the previous
// ones, new interfaces start with no traffic, vanished ones are dropped.
void refresh_network_totals(std::vector<NetworkTotals>& totals, const std::vector<InterfaceTotals>& fresh);

// Loopback interfaces: "lo", names starting "lo0", names containing "loopback"
// (lower-cased).
bool is_loopback_interface(std::string_view name);

// Bytes received plus sent since the previous refresh over all but loopback interfaces;
// a total that went backwards counts as 0.
std::uint64_t sum_network_bytes(const std::vector<NetworkTotals>& totals);

// Whether the desktop can tell a full-screen window in front.
bool fullscreen_supported(MonitorState& monitor);

}  // namespace noctavo
