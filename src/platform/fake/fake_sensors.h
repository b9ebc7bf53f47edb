#pragma once
// Scriptable sensors for tests: each holds what the test told it and counts how often
// the core asked.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::fake {

class FakeProcessTable final : public ProcessTable {
public:
    void refresh() override {
        ++refreshes;
        table_ = next;
        ++generation_;
    }
    const std::vector<ProcessInfo>& processes() const override { return table_; }
    std::uint64_t generation() const override { return generation_; }
    std::vector<ProcessInfo> next;  // what the next refresh finds
    int refreshes = 0;

private:
    std::vector<ProcessInfo> table_;
    std::uint64_t generation_ = 0;
};

class FakeWindows final : public WindowSource {
public:
    std::vector<WindowedProcess> windowed_processes() override {
        ++enumerations;
        return windows;
    }
    bool fullscreen_active() override { return fullscreen; }
    bool fullscreen_supported() override { return supported; }
    std::vector<WindowedProcess> windows;
    bool fullscreen = false;
    bool supported = true;
    int enumerations = 0;
};

class FakeAppNames final : public AppNameSource {
public:
    std::optional<std::string> display_name(const std::string& exe_path,
                                            const std::vector<std::string>& window_classes) override;
    std::map<std::string, std::string> names;  // by executable path
    std::map<std::string, std::string> by_class;
    std::vector<std::string> asked;  // every path asked for, in order
};

class FakeBattery final : public BatterySource {
public:
    std::optional<std::vector<BatteryInfo>> batteries() override { return result; }
    std::optional<std::vector<BatteryInfo>> result = std::vector<BatteryInfo>{};
};

class FakeNetwork final : public NetworkCounters {
public:
    std::vector<InterfaceTotals> read() override {
        ++reads;
        return totals;
    }
    std::vector<InterfaceTotals> totals;
    int reads = 0;
};

class FakeDisks final : public DiskSource {
public:
    std::vector<Disk> read() override {
        ++reads;
        return disks;
    }
    std::vector<Disk> disks;
    int reads = 0;
};

// An in-memory folder tree: `folders` maps a folder path to its entries.
class FakeAppFolders final : public AppFolders {
public:
    std::vector<std::string> roots() override { return root_list; }
    std::vector<AppFolderEntry> list(const std::string& root, const std::string& folder) override;
    std::vector<std::string> root_list;
    std::map<std::string, std::vector<AppFolderEntry>> folders;
    std::vector<std::string> listed;  // folders asked for, in order
};

// A full set of fakes; the pointers stay valid while whoever took `set` keeps it.
struct FakeSensors {
    FakeProcessTable* processes = nullptr;
    FakeWindows* windows = nullptr;
    FakeAppNames* app_names = nullptr;
    FakeBattery* battery = nullptr;
    FakeNetwork* network = nullptr;
    FakeDisks* disks = nullptr;
    FakeAppFolders* app_folders = nullptr;
    SensorSet set;
};
FakeSensors make_fake_sensors();

}  // namespace noctavo::fake
