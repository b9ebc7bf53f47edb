#include "platform/windows/battery_devices.h"

#include <windows.h>

#include <batclass.h>
#include <devguid.h>
#include <setupapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>

#include "handles/win32.h"

namespace noctavo::platform {
namespace {

// Offsets within the two answers.
constexpr std::size_t kInformationSize = 36;  // BATTERY_INFORMATION
constexpr std::size_t kCapabilitiesAt = 0;
constexpr std::size_t kFullChargedCapacityAt = 16;
constexpr std::size_t kStatusSize = 16;  // BATTERY_STATUS
constexpr std::size_t kPowerStateAt = 0;
constexpr std::size_t kCapacityAt = 4;

constexpr std::uint32_t kUnknownCapacity = 0xFFFFFFFF;
constexpr std::uint32_t kRelativeCapacity = 0x40000000;
constexpr std::uint32_t kPowerOnLine = 0x1;
constexpr std::uint32_t kDischarging = 0x2;
constexpr std::uint32_t kCharging = 0x4;
constexpr std::uint32_t kCritical = 0x8;

// GetSystemPowerStatus's values.
constexpr std::uint8_t kNoSystemBattery = 128;
constexpr std::uint8_t kUnknownStatus = 255;
constexpr std::uint8_t kChargingFlag = 8;
constexpr std::uint8_t kCriticalFlag = 4;
constexpr std::uint8_t kOffline = 0;
constexpr std::uint8_t kOnline = 1;

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

BatteryState state_from_flags(std::uint32_t power_state) {
    if (power_state & kCharging) return BatteryState::charging;
    if (power_state & kCritical) return BatteryState::empty;
    if (power_state & kDischarging) return BatteryState::discharging;
    if (power_state & kPowerOnLine) return BatteryState::full;
    return BatteryState::unknown;
}

template <typename In, typename Out>
bool ask(HANDLE device, DWORD code, const In& in, Out& out) {
    DWORD returned = 0;
    return DeviceIoControl(device, code, const_cast<In*>(&in), sizeof in, &out, sizeof out, &returned, nullptr) &&
           returned == sizeof out;
}

// One battery device: its tag, then its information and status. nullopt when the slot
// holds no battery now.
std::optional<BatteryInfo> read_device(const wchar_t* path) {
    const UniqueHandle device(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device) return BatteryInfo{};
    const ULONG no_wait = 0;
    ULONG tag = 0;
    if (!ask(device.get(), IOCTL_BATTERY_QUERY_TAG, no_wait, tag)) return BatteryInfo{};
    if (tag == 0) return std::nullopt;

    BATTERY_QUERY_INFORMATION query{};
    query.BatteryTag = tag;
    query.InformationLevel = BatteryInformation;
    BATTERY_INFORMATION information{};
    BATTERY_WAIT_STATUS wait{};
    wait.BatteryTag = tag;
    BATTERY_STATUS status{};
    if (!ask(device.get(), IOCTL_BATTERY_QUERY_INFORMATION, query, information) ||
        !ask(device.get(), IOCTL_BATTERY_QUERY_STATUS, wait, status)) {
        return BatteryInfo{};
    }
    return decode_battery(std::span(reinterpret_cast<const std::uint8_t*>(&information), sizeof information),
                          std::span(reinterpret_cast<const std::uint8_t*>(&status), sizeof status));
}

std::optional<std::vector<BatteryInfo>> read_devices() {
    const UniqueDeviceInfoList devices(
        SetupDiGetClassDevsW(&GUID_DEVCLASS_BATTERY, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!devices) return std::nullopt;
    std::vector<BatteryInfo> found;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA device_interface{};
        device_interface.cbSize = sizeof device_interface;
        if (!SetupDiEnumDeviceInterfaces(devices.get(), nullptr, &GUID_DEVCLASS_BATTERY, index, &device_interface)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            return std::nullopt;
        }
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(devices.get(), &device_interface, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            found.push_back(BatteryInfo{});
            continue;
        }
        // The detail is a header followed by the path; aligned storage of the header's type.
        std::vector<SP_DEVICE_INTERFACE_DETAIL_DATA_W> storage(size / sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + 1);
        auto* detail = storage.data();
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(devices.get(), &device_interface, detail, size, nullptr, nullptr)) {
            found.push_back(BatteryInfo{});
            continue;
        }
        if (auto battery = read_device(detail->DevicePath)) found.push_back(*battery);
    }
    return found;
}

}  // namespace

BatteryInfo decode_battery(std::span<const std::uint8_t> information, std::span<const std::uint8_t> status) {
    BatteryInfo out;
    if (information.size() < kInformationSize || status.size() < kStatusSize) return out;
    const std::uint32_t capabilities = read_u32(information, kCapabilitiesAt);
    const std::uint32_t full = read_u32(information, kFullChargedCapacityAt);
    const std::uint32_t now = read_u32(status, kCapacityAt);
    if (full == kUnknownCapacity || now == kUnknownCapacity) return out;
    const double unit = (capabilities & kRelativeCapacity) ? 1.0 : 1.0 / 1000.0;  // mWh to Wh
    out.readable = true;
    out.energy_wh = now * unit;
    out.energy_full_wh = full * unit;
    out.state = state_from_flags(read_u32(status, kPowerStateAt));
    return out;
}

std::optional<BatteryInfo> battery_from_power_status(std::uint8_t ac_line_status, std::uint8_t battery_flag,
                                                     std::uint8_t life_percent) {
    if (battery_flag == kUnknownStatus || (battery_flag & kNoSystemBattery) || life_percent > 100) {
        return std::nullopt;
    }
    BatteryInfo out;
    out.readable = true;
    out.energy_wh = life_percent;
    out.energy_full_wh = 100;
    if (battery_flag & kChargingFlag) {
        out.state = BatteryState::charging;
    } else if (battery_flag & kCriticalFlag) {
        out.state = BatteryState::empty;
    } else if (ac_line_status == kOffline) {
        out.state = BatteryState::discharging;
    } else if (ac_line_status == kOnline) {
        out.state = BatteryState::full;
    }
    return out;
}

std::optional<std::vector<BatteryInfo>> BatteryDevices::batteries() {
    SYSTEM_POWER_STATUS summary{};
    const bool have_summary = GetSystemPowerStatus(&summary) != FALSE;
    if (have_summary && summary.BatteryFlag != kUnknownStatus && (summary.BatteryFlag & kNoSystemBattery)) {
        return std::vector<BatteryInfo>{};
    }
    auto devices = read_devices();
    const bool any_readable =
        devices && std::any_of(devices->begin(), devices->end(), [](const BatteryInfo& b) { return b.readable; });
    if (any_readable || !have_summary) return devices;
    if (auto battery =
            battery_from_power_status(summary.ACLineStatus, summary.BatteryFlag, summary.BatteryLifePercent)) {
        return std::vector<BatteryInfo>{*battery};
    }
    return devices;
}

}  // namespace noctavo::platform
