#include "core/records/settings.h"

#include <algorithm>
#include <iterator>

#include "core/base/unicode.h"

namespace noctavo {

namespace {

constexpr std::string_view exe_suffix = ".exe";

template <typename T, typename Key>
void dedup_neighbours(std::vector<T>& list, Key key) {
    if (list.size() < 2) return;
    auto last_kept = list.begin();
    for (auto it = std::next(list.begin()); it != list.end(); ++it) {
        if (equal_ignore_ascii_case(key(*last_kept), key(*it))) continue;
        ++last_kept;
        if (last_kept != it) *last_kept = std::move(*it);
    }
    list.erase(std::next(last_kept), list.end());
}

}  // namespace

std::string normalize_process_name(std::string_view text) {
    std::string name = to_lower_full(trim_white_space(text));
    if (name.size() >= exe_suffix.size() && name.ends_with(exe_suffix)) name.resize(name.size() - exe_suffix.size());
    return name;
}

bool lowercase_less(std::string_view a, std::string_view b) {
    // std::string compares as unsigned char through char_traits<char>::compare.
    return to_lower_full(a) < to_lower_full(b);
}

bool equal_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

void dedup_names_ignore_case(std::vector<std::string>& names) {
    dedup_neighbours(names, [](const std::string& s) -> std::string_view { return s; });
}

void dedup_app_entries_ignore_case(std::vector<AppEntry>& entries) {
    dedup_neighbours(entries, [](const AppEntry& e) -> std::string_view { return e.name; });
}

void dedup_profiles_ignore_case(std::vector<Profile>& profiles) {
    dedup_neighbours(profiles, [](const Profile& p) -> std::string_view { return p.name; });
}

std::vector<AppEntry> clean_app_entries(const std::vector<AppEntry>& entries) {
    std::vector<AppEntry> out;
    out.reserve(entries.size());
    for (const AppEntry& entry : entries) {
        std::string name = trim_white_space(entry.name);
        if (name.empty()) continue;
        out.push_back(AppEntry{std::move(name), normalize_process_name(entry.process)});
    }
    return out;
}

std::vector<std::string> clean_name_list(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& raw : names) {
        std::string name = trim_white_space(raw);
        if (!name.empty()) out.push_back(std::move(name));
    }
    if (out.size() >= 2) {
        std::stable_sort(out.begin(), out.end(),
                         [](const std::string& a, const std::string& b) { return lowercase_less(a, b); });
    }
    dedup_names_ignore_case(out);
    if (out.size() > max_device_names) out.resize(max_device_names);
    return out;
}

Settings sanitize_settings(Settings settings) {
    settings.schedule.startMin = std::min(settings.schedule.startMin, max_minute_of_day);
    settings.schedule.endMin = std::min(settings.schedule.endMin, max_minute_of_day);

    settings.network.thresholdKbps = std::clamp(settings.network.thresholdKbps, min_threshold_kbps, max_threshold_kbps);
    settings.network.graceMin = std::min(settings.network.graceMin, max_grace_min);

    settings.power.batteryFloor = std::clamp(settings.power.batteryFloor, min_battery_floor, max_battery_floor);

    settings.apps.entries = clean_app_entries(settings.apps.entries);
    if (settings.apps.entries.size() >= 2) {
        std::stable_sort(settings.apps.entries.begin(), settings.apps.entries.end(),
                         [](const AppEntry& a, const AppEntry& b) { return lowercase_less(a.name, b.name); });
    }
    dedup_app_entries_ignore_case(settings.apps.entries);

    if (settings.lastMinutes &&
        (*settings.lastMinutes < min_session_minutes || *settings.lastMinutes > max_session_minutes)) {
        settings.lastMinutes.reset();
    }
    settings.warnMin = std::min(settings.warnMin, max_warn_min);

    settings.devices.names = clean_name_list(settings.devices.names);

    // Profiles keep their rules as read; only names and drive names are cleaned here.
    for (Profile& profile : settings.profiles) {
        profile.name = first_scalars(trim_white_space(profile.name), max_profile_name_chars);
        profile.devices.names = clean_name_list(profile.devices.names);
    }
    std::erase_if(settings.profiles, [](const Profile& p) { return p.name.empty(); });
    dedup_profiles_ignore_case(settings.profiles);
    if (settings.profiles.size() > max_profiles) settings.profiles.resize(max_profiles);

    if (settings.activeProfile) {
        const bool kept = std::any_of(settings.profiles.begin(), settings.profiles.end(),
                                      [&](const Profile& p) { return p.name == *settings.activeProfile; });
        if (!kept) settings.activeProfile.reset();
    }
    return settings;
}

}  // namespace noctavo
