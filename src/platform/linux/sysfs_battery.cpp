#include "platform/linux/sysfs_battery.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "handles/fd.h"
#include "platform/linux/file_text.h"

namespace noctavo::platform {
namespace {

BatteryState state_of(const std::string& status, const std::optional<std::string>& level) {
    if (status == "Charging") return BatteryState::charging;
    if (status == "Discharging") return level && *level == "Critical" ? BatteryState::empty : BatteryState::discharging;
    // "Not charging": on mains, held below full by a charge limit.
    if (status == "Full" || status == "Not charging") return BatteryState::full;
    return BatteryState::unknown;
}

BatteryInfo read_battery(const std::string& dir) {
    BatteryInfo info;
    const auto status = read_first_line(dir + "/status");
    if (!status) return info;
    info.state = state_of(*status, read_first_line(dir + "/capacity_level"));

    // Energy in µWh; or charge in µAh, turned into energy with the design voltage (µV).
    if (auto now = read_number(dir + "/energy_now"), full = read_number(dir + "/energy_full"); now && full) {
        info.energy_wh = static_cast<double>(*now) / 1e6;
        info.energy_full_wh = static_cast<double>(*full) / 1e6;
        info.readable = true;
    } else if (auto cnow = read_number(dir + "/charge_now"), cfull = read_number(dir + "/charge_full"); cnow && cfull) {
        auto volts = read_number(dir + "/voltage_min_design");
        if (!volts || *volts <= 0) volts = read_number(dir + "/voltage_now");
        // Without any voltage the ampere-hours stand in: only the ratio and the sign of
        // the full capacity matter to the rules.
        const double v = volts && *volts > 0 ? static_cast<double>(*volts) / 1e6 : 1.0;
        info.energy_wh = static_cast<double>(*cnow) / 1e6 * v;
        info.energy_full_wh = static_cast<double>(*cfull) / 1e6 * v;
        info.readable = true;
    }
    return info;
}

}  // namespace

SysfsBattery::SysfsBattery(std::string sys_root) : class_dir_(std::move(sys_root) + "/class/power_supply") {}

std::optional<std::vector<BatteryInfo>> SysfsBattery::batteries() {
    UniqueDir dir(opendir(class_dir_.c_str()));
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir.get())) {
        if (e->d_name[0] == '.') continue;
        names.emplace_back(e->d_name);
    }
    // BAT0 before BAT1, whatever order the folder lists them in.
    std::sort(names.begin(), names.end());
    std::vector<BatteryInfo> out;
    for (const auto& name : names) {
        const std::string path = class_dir_ + "/" + name;
        const auto type = read_first_line(path + "/type");
        if (!type || *type != "Battery") continue;
        // A peripheral's battery (mouse, headset) does not power the computer.
        if (const auto scope = read_first_line(path + "/scope"); scope && *scope == "Device") continue;
        if (const auto present = read_number(path + "/present"); present && *present == 0) continue;
        out.push_back(read_battery(path));
    }
    return out;
}

}  // namespace noctavo::platform
