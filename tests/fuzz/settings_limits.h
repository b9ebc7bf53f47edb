#pragma once
// The limits that cleaned settings keep, checked field by field: shared by the targets
// that read settings from a file and from a command.
#include <algorithm>
#include <string>

#include "core/base/unicode.h"
#include "core/records/settings.h"
#include "core/records/settings_json.h"
#include "fuzz_support.h"

namespace noctavo::fuzz {

inline std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    for_each_scalar(text, [&](char32_t, std::size_t, std::size_t) { ++n; });
    return n;
}

inline bool trimmed(std::string_view text) { return trim_white_space(text) == text; }

inline void require_names_clean(const std::vector<std::string>& names, std::string_view what) {
    require(names.size() <= max_device_names, what, "more than 24 names");
    for (std::size_t i = 0; i < names.size(); ++i) {
        require(!names[i].empty() && trimmed(names[i]), what, "an empty or untrimmed name");
        if (i > 0) {
            require(!lowercase_less(names[i], names[i - 1]), what, "names out of order");
            require(!equal_ignore_ascii_case(names[i], names[i - 1]), what, "neighbouring duplicates");
        }
    }
}

inline void require_within_limits(const Settings& s) {
    const std::string text = settings_to_json(s);
    auto check = [&](bool holds, std::string_view what) { require(holds, what, text); };
    check(s.schedule.startMin <= max_minute_of_day && s.schedule.endMin <= max_minute_of_day, "schedule minutes");
    check(s.network.thresholdKbps >= min_threshold_kbps && s.network.thresholdKbps <= max_threshold_kbps,
          "network threshold");
    check(s.network.graceMin <= max_grace_min, "network grace");
    check(s.power.batteryFloor >= min_battery_floor && s.power.batteryFloor <= max_battery_floor, "battery floor");
    check(!s.lastMinutes || (*s.lastMinutes >= min_session_minutes && *s.lastMinutes <= max_session_minutes),
          "last minutes");
    check(s.warnMin <= max_warn_min, "warning minutes");
    for (std::size_t i = 0; i < s.apps.entries.size(); ++i) {
        const AppEntry& entry = s.apps.entries[i];
        check(!entry.name.empty() && trimmed(entry.name), "application names are trimmed and not empty");
        if (i > 0) {
            check(!lowercase_less(entry.name, s.apps.entries[i - 1].name), "application entries in order");
            check(!equal_ignore_ascii_case(entry.name, s.apps.entries[i - 1].name),
                  "no neighbouring duplicate application entries");
        }
    }
    require_names_clean(s.devices.names, "drive names");
    check(s.profiles.size() <= max_profiles, "at most 12 profiles");
    for (std::size_t i = 0; i < s.profiles.size(); ++i) {
        const Profile& p = s.profiles[i];
        // The name is trimmed before it is cut to 40 characters: a cut may end at white space.
        const std::string core = trim_white_space(p.name);
        check(!core.empty() && p.name.starts_with(core), "profile names start trimmed and are not blank");
        check(scalar_count(p.name) <= max_profile_name_chars, "profile names of at most 40 characters");
        if (i > 0)
            check(!equal_ignore_ascii_case(p.name, s.profiles[i - 1].name), "no neighbouring duplicate profiles");
        require_names_clean(p.devices.names, "a profile's drive names");
    }
    check(!s.activeProfile || std::any_of(s.profiles.begin(), s.profiles.end(),
                                          [&](const Profile& p) { return p.name == *s.activeProfile; }),
          "the active profile is one of the profiles");
}

// The two changes that the documented clean-up leaves to a later one: reading normalises
// a process name once more ("tool.exe.exe" stored as "tool.exe" reads as "tool"), and a
// profile name cut at white space is trimmed the next time. A record without either is
// a fixed point of reading and cleaning.
inline bool has_documented_drift(const Settings& s) {
    auto drifts = [](const AppRule& rule) {
        return std::any_of(rule.entries.begin(), rule.entries.end(),
                           [](const AppEntry& e) { return normalize_process_name(e.process) != e.process; });
    };
    if (drifts(s.apps)) return true;
    return std::any_of(s.profiles.begin(), s.profiles.end(),
                       [&](const Profile& p) { return drifts(p.apps) || !trimmed(p.name); });
}

// What reading gives back for a written record: every process name normalised once more.
inline Settings as_read_back(Settings s) {
    auto renormalise = [](AppRule& rule) {
        for (AppEntry& e : rule.entries) e.process = normalize_process_name(e.process);
    };
    renormalise(s.apps);
    for (Profile& p : s.profiles) renormalise(p.apps);
    return s;
}

}  // namespace noctavo::fuzz
