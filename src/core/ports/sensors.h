#pragma once
// What the engine's sensor step asks of the machine: processes, windows, battery,
// network counters, mounted volumes and the installed applications' folders. Each is a
// small interface so that the core's rules can be fed by a fake in tests; the Linux
// bodies are in platform/linux/. Everything here is plain C++. None of them is safe to
// use from two threads at once: callers hold the monitor lock around every use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace noctavo {

// One running process as the process table knows it.
struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string name;                     // raw bytes, as the system names the process
    std::optional<std::string> exe_path;  // full path of its executable, when readable
};

// The table of running processes, kept between refreshes.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Brings the table up to date: processes that ended are dropped, new ones read; a
    // process already known is read again only when it has started another program.
    virtual void refresh() = 0;
    // The table in its own order (ascending ids on Linux).
    virtual const std::vector<ProcessInfo>& processes() const = 0;
    // Changes whenever a refresh changed the table, so that what is derived from it can
    // be kept while it stays the same.
    virtual std::uint64_t generation() const = 0;
};

// A process that owns at least one window a user would call an open program.
struct WindowedProcess {
    std::uint32_t pid = 0;     // 0 when the window does not say
    std::string window_class;  // a hint for naming the program; may be empty
};

// The desktop's top-level windows and the full-screen state.
class WindowSource {
public:
    virtual ~WindowSource() = default;
    // The processes of the windows that count: unowned, shown (or minimised) and titled.
    // One element per window; callers collapse repeats.
    virtual std::vector<WindowedProcess> windowed_processes() = 0;
    // True while the window in front covers the screen as a full-screen window.
    virtual bool fullscreen_active() = 0;
    // Whether fullscreen_active can ever be true here.
    virtual bool fullscreen_supported() = 0;
};

// Names an executable the way the desktop shows it (the installed launcher's name).
class AppNameSource {
public:
    virtual ~AppNameSource() = default;
    // The display name of `exe_path`, using `window_classes` of its windows as hints;
    // nullopt when the desktop knows no name (callers then use the file stem).
    virtual std::optional<std::string> display_name(const std::string& exe_path,
                                                    const std::vector<std::string>& window_classes) = 0;
};

enum class BatteryState { charging, discharging, empty, full, unknown };

struct BatteryInfo {
    bool readable = false;      // false: the battery's data could not be read
    double energy_wh = 0;       // current energy
    double energy_full_wh = 0;  // energy when fully charged
    BatteryState state = BatteryState::unknown;
};

class BatterySource {
public:
    virtual ~BatterySource() = default;
    // The batteries in the source's order; nullopt when asking failed.
    virtual std::optional<std::vector<BatteryInfo>> batteries() = 0;
};

// Running totals of one network interface.
struct InterfaceTotals {
    std::string name;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

class NetworkCounters {
public:
    virtual ~NetworkCounters() = default;
    // Every interface present now; an unreadable one is left out.
    virtual std::vector<InterfaceTotals> read() = 0;
};

// One mounted volume.
struct Disk {
    std::string label;  // empty when the volume has none
    std::string mount_point;
    bool removable = false;
};

class DiskSource {
public:
    virtual ~DiskSource() = default;
    virtual std::vector<Disk> read() = 0;
};

// One entry of a folder of application launchers.
struct AppFolderEntry {
    std::string name;  // file name within the folder
    bool is_folder = false;
    // For a launcher: its identity across folders (an earlier folder's launcher with the
    // same id hides later ones), its display name, and whether it asks not to be shown.
    std::string id;
    std::optional<std::string> app_name;
    bool hidden = false;
};

// The folders where installed applications leave their launchers.
class AppFolders {
public:
    virtual ~AppFolders() = default;
    // The top folders, most important first.
    virtual std::vector<std::string> roots() = 0;
    // The entries of `folder`, which lies inside `root`, in the order the system lists
    // them; empty when the folder cannot be read.
    virtual std::vector<AppFolderEntry> list(const std::string& root, const std::string& folder) = 0;
};

// Every sensor of one machine; a missing one reads as nothing.
struct SensorSet {
    std::unique_ptr<ProcessTable> processes;
    std::unique_ptr<WindowSource> windows;
    std::unique_ptr<AppNameSource> app_names;
    std::unique_ptr<BatterySource> battery;  // null: no battery source
    std::unique_ptr<NetworkCounters> network;
    std::unique_ptr<DiskSource> disks;
    std::unique_ptr<AppFolders> app_folders;
};

}  // namespace noctavo
