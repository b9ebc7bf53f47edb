#pragma once

// The user's persisted settings: records whose fields are named after their JSON keys
// and declared in key order, their defaults, the clean-up that brings any readable
// record within its limits, and the two name helpers that the application and drive
// catalogues share with it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace noctavo {

// What happens when a timed manual session runs out by itself.
enum class OnFinish : std::uint8_t { none, sleep };

// Weekly time window. Equal start and end mean the whole chosen day; a start after the
// end means a window across midnight.
struct Schedule {
    bool enabled = false;
    std::array<bool, 7> days{true, true, true, true, true, false, false};  // Monday first
    std::uint16_t startMin = 540;                                          // minute of the local day
    std::uint16_t endMin = 1080;
    bool operator==(const Schedule&) const = default;
};

struct AppEntry {
    std::string name;     // display name, matched word by word against window owners
    std::string process;  // in normalize_process_name form; may be empty
    bool operator==(const AppEntry&) const = default;
};

struct AppRule {
    bool enabled = false;
    std::vector<AppEntry> entries;
    bool operator==(const AppRule&) const = default;
};

struct NetworkRule {
    bool enabled = false;
    std::uint32_t thresholdKbps = 500;  // units of 1024 bytes per second, in plus out
    std::uint32_t graceMin = 5;
    bool operator==(const NetworkRule&) const = default;
};

struct FullscreenRule {
    bool enabled = false;
    bool operator==(const FullscreenRule&) const = default;
};

struct PowerRules {
    bool onlyOnAc = false;
    bool batteryFloorEnabled = true;
    std::uint8_t batteryFloor = 20;  // percent
    bool operator==(const PowerRules&) const = default;
};

inline constexpr std::string_view default_accelerator = "CommandOrControl+Alt+D";

struct Hotkey {
    bool enabled = true;
    std::string accelerator{default_accelerator};
    bool operator==(const Hotkey&) const = default;
};

struct DeviceRule {
    bool enabled = false;
    std::vector<std::string> names;  // volume names
    bool operator==(const DeviceRule&) const = default;
};

// A saved set of the five automatic rules.
struct Profile {
    std::string name;
    Schedule schedule;
    AppRule apps;
    NetworkRule network;
    FullscreenRule fullscreen;
    DeviceRule devices;
    bool operator==(const Profile&) const = default;
};

struct Settings {
    bool keepDisplay = true;
    bool lockScreen = false;
    Schedule schedule;
    AppRule apps;
    NetworkRule network;
    FullscreenRule fullscreen;
    PowerRules power;
    Hotkey hotkey;
    std::optional<std::uint32_t> lastMinutes;  // absent: the last session had no limit
    std::uint32_t warnMin = 5;                 // 0: no warning
    OnFinish onFinish = OnFinish::none;
    DeviceRule devices;
    std::vector<Profile> profiles;
    std::optional<std::string> activeProfile;
    bool operator==(const Settings&) const = default;
};

// Limits that the clean-up keeps.
inline constexpr std::uint16_t max_minute_of_day = 1439;
inline constexpr std::uint32_t min_threshold_kbps = 1;
inline constexpr std::uint32_t max_threshold_kbps = 1'000'000;
inline constexpr std::uint32_t max_grace_min = 120;
inline constexpr std::uint8_t min_battery_floor = 5;
inline constexpr std::uint8_t max_battery_floor = 95;
inline constexpr std::uint32_t min_session_minutes = 1;
inline constexpr std::uint32_t max_session_minutes = 1440;
inline constexpr std::uint32_t max_warn_min = 60;
inline constexpr std::size_t max_device_names = 24;
inline constexpr std::size_t max_profiles = 12;
inline constexpr std::size_t max_profile_name_chars = 40;

// Trimmed of Unicode white space, fully lower-cased, one trailing ".exe" removed.
std::string normalize_process_name(std::string_view text);

// Strict order of the full lower-case forms, compared as unsigned UTF-8 bytes. Every
// name sort is a stable sort with this ordering.
bool lowercase_less(std::string_view a, std::string_view b);

// Same length and equal bytes once ASCII A-Z are mapped to a-z; other bytes as they are.
bool equal_ignore_ascii_case(std::string_view a, std::string_view b);

// Brings every value within its limits; never fails.
Settings sanitize_settings(Settings settings);

// Names trimmed, process names normalised, entries with an empty name left out; order kept.
std::vector<AppEntry> clean_app_entries(const std::vector<AppEntry>& entries);

// Trimmed, non-empty, stably sorted with lowercase_less, neighbour duplicates removed,
// at most 24.
std::vector<std::string> clean_name_list(const std::vector<std::string>& names);

// Remove every element equal ignoring ASCII case to the last element kept before it.
void dedup_names_ignore_case(std::vector<std::string>& names);
void dedup_app_entries_ignore_case(std::vector<AppEntry>& entries);
void dedup_profiles_ignore_case(std::vector<Profile>& profiles);

}  // namespace noctavo
