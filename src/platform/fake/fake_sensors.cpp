#include "platform/fake/fake_sensors.h"

namespace noctavo::fake {

std::optional<std::string> FakeAppNames::display_name(const std::string& exe_path,
                                                      const std::vector<std::string>& window_classes) {
    asked.push_back(exe_path);
    if (auto it = names.find(exe_path); it != names.end()) return it->second;
    for (const auto& c : window_classes) {
        if (auto it = by_class.find(c); it != by_class.end()) return it->second;
    }
    return std::nullopt;
}

std::vector<AppFolderEntry> FakeAppFolders::list(const std::string&, const std::string& folder) {
    listed.push_back(folder);
    if (auto it = folders.find(folder); it != folders.end()) return it->second;
    return {};
}

FakeSensors make_fake_sensors() {
    FakeSensors f;
    auto processes = std::make_unique<FakeProcessTable>();
    auto windows = std::make_unique<FakeWindows>();
    auto app_names = std::make_unique<FakeAppNames>();
    auto battery = std::make_unique<FakeBattery>();
    auto network = std::make_unique<FakeNetwork>();
    auto disks = std::make_unique<FakeDisks>();
    auto app_folders = std::make_unique<FakeAppFolders>();
    f.processes = processes.get();
    f.windows = windows.get();
    f.app_names = app_names.get();
    f.battery = battery.get();
    f.network = network.get();
    f.disks = disks.get();
    f.app_folders = app_folders.get();
    f.set.processes = std::move(processes);
    f.set.windows = std::move(windows);
    f.set.app_names = std::move(app_names);
    f.set.battery = std::move(battery);
    f.set.network = std::move(network);
    f.set.disks = std::move(disks);
    f.set.app_folders = std::move(app_folders);
    return f;
}

}  // namespace noctavo::fake
