/*
 * Builds the name lists for running applications, installed applications and volumes, and the set
 * of running process names. The data comes from sources held in MonitorState, and most lists are
 * empty when their source is absent. Each list is gathered, filtered, sorted without regard to
 * case and then thinned of duplicates. MonitorState also carries caches for normalized names,
 * display names and the process set, so the functions taking it change it even though they read
 * like queries.
 */
#include "core/rules/catalogues.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "core/base/unicode.h"
#include "core/base/utf8_path.h"

namespace noctavo {
namespace {

// When the cache holds this many names, the next new one empties it completely, which bounds the
// memory without tracking age.
constexpr std::size_t kMaxNormalizedCache = 8192;

// The key is the raw name, so a hit skips both the UTF-8 repair and the normalizing. The returned
// reference points into the cache and may dangle after the next call, which can clear it; the
// callers here copy it at once.
const std::string& normalized(MonitorState& monitor, const std::string& raw) {
    auto it = monitor.normalized_names.find(raw);
    if (it != monitor.normalized_names.end()) return it->second;
    if (monitor.normalized_names.size() >= kMaxNormalizedCache) monitor.normalized_names.clear();
    return monitor.normalized_names.emplace(raw, normalize_process_name(to_valid_utf8(raw))).first->second;
}

// The named components of a path by the system's own path rules (on Windows a drive
// and either separator): the root and "." components are left out, and so is the empty
// one after a trailing separator.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> out;
    const std::filesystem::path whole = path_from_utf8(path);
    const std::filesystem::path root_name = whole.root_name();
    const std::filesystem::path root_directory = whole.root_directory();
    bool in_root = true;
    for (const std::filesystem::path& part : whole) {
        // Iterating a path yields its root name and root directory as elements of their own.
        // in_root ends at the first other element, so a later component is not compared with the
        // root. "/media/usb/" gives "media" and "usb"; ".." is kept as it stands.
        if (in_root &&
            ((!root_name.empty() && part == root_name) || (!root_directory.empty() && part == root_directory))) {
            continue;
        }
        in_root = false;
        if (part.empty() || part == ".") continue;
        out.push_back(path_to_utf8(part));
    }
    return out;
}

// Compares whole components, so "/mediafoo" is not under "/media", while "/media" itself is. The
// size test must come first, since std::equal reads as many elements from `have` as `want` holds.
// A mount point without a leading slash, such as a Windows drive, does not match.
bool under_prefix(std::string_view mount_point, std::string_view prefix) {
    if (mount_point.empty() || mount_point.front() != '/') return false;
    const auto have = components(mount_point), want = components(prefix);
    return have.size() >= want.size() && std::equal(want.begin(), want.end(), have.begin());
}

// The last component, unless the path ends in ".." or has none (a root).
std::optional<std::string> file_name(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back() == "..") return std::nullopt;
    return std::move(parts.back());
}

// Stable, so names that compare equal keep the order in which they were found.
template <typename T, typename Key>
void sort_by_name(std::vector<T>& items, Key key) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return lowercase_less(key(a), key(b)); });
}

}  // namespace

std::unordered_set<std::string> collect_process_names(MonitorState& monitor) {
    if (!monitor.processes) return {};
    const std::uint64_t generation = monitor.processes->generation();
    // The set is rebuilt when the process list reports another generation, and otherwise reused.
    // The caller gets a copy, so a later rebuild does not disturb it.
    if (monitor.process_names_generation != generation) {
        monitor.process_names.clear();
        for (const ProcessInfo& p : monitor.processes->processes())
            monitor.process_names.insert(normalized(monitor, p.name));
        monitor.process_names_generation = generation;
    }
    return monitor.process_names;
}

std::optional<std::string> file_stem(std::string_view path) {
    const auto name = file_name(path);
    if (!name) return std::nullopt;
    // Cuts at the last dot: "archive.tar.gz" gives "archive.tar". A leading dot does not count as
    // an extension, so ".profile" stays whole.
    const auto dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return *name;
    return name->substr(0, dot);
}

std::vector<AppEntry> list_running_apps(MonitorState& monitor) {
    std::vector<AppEntry> apps;
    if (!monitor.processes || !monitor.windows) return apps;

    // Window process set, with the windows' classes as naming hints.
    std::unordered_map<std::uint32_t, std::vector<std::string>> windowed;
    for (WindowedProcess& w : monitor.windows->windowed_processes()) {
        // The lookup creates the entry for the pid even if the window has no class, so the process
        // still counts as having a window.
        auto& classes = windowed[w.pid];
        if (!w.window_class.empty() && std::find(classes.begin(), classes.end(), w.window_class) == classes.end())
            classes.push_back(std::move(w.window_class));
    }
    if (windowed.empty()) return apps;

    for (const ProcessInfo& p : monitor.processes->processes()) {
        const auto window = windowed.find(p.pid);
        if (window == windowed.end() || !p.exe_path) continue;
        // Keyed by the executable's path, so several processes of one program share a name, and
        // the window classes of the one met first serve as hints for them.
        auto cached = monitor.display_names.find(*p.exe_path);
        if (cached == monitor.display_names.end()) {
            std::optional<std::string> name;
            if (monitor.app_names) {
                if (auto found = monitor.app_names->display_name(*p.exe_path, window->second)) {
                    std::string trimmed = trim_white_space(to_valid_utf8(*found));
                    if (!trimmed.empty()) name = std::move(trimmed);
                }
            }
            // Without a usable name from app_names, the file name without its extension is used.
            if (!name) {
                if (auto stem = file_stem(*p.exe_path)) name = to_valid_utf8(*stem);
            }
            // A missing name is stored too, so a path that yields nothing is not looked up again
            // on the next call; the test below then skips it.
            cached = monitor.display_names.emplace(*p.exe_path, std::move(name)).first;
        }
        if (!cached->second) continue;
        apps.push_back({*cached->second, normalized(monitor, p.name)});
    }
    if (apps.size() >= 2) {
        sort_by_name(apps, [](const AppEntry& e) -> std::string_view { return e.name; });
        dedup_app_entries_ignore_case(apps);
    }
    return apps;
}

void scan_app_folder(AppFolders& source, const std::string& root, const std::string& folder, std::uint8_t depth,
                     std::vector<std::string>& names, std::set<std::string>& seen_ids) {
    for (const AppFolderEntry& entry : source.list(root, folder)) {
        // A folder at the depth limit is not opened but falls through to the launcher tests, where
        // an empty id drops it.
        if (depth < installed_app_max_depth && entry.is_folder) {
            scan_app_folder(source, root, folder + "/" + entry.name, static_cast<std::uint8_t>(depth + 1), names,
                            seen_ids);
            continue;
        }
        // The id is claimed before the hidden and name tests, so a hidden entry in an earlier root
        // also keeps out a visible one with the same id in a later root.
        if (entry.id.empty()) continue;                   // not a launcher
        if (!seen_ids.insert(entry.id).second) continue;  // hidden by an earlier root's
        if (!entry.app_name || entry.hidden || entry.app_name->empty()) continue;
        const std::string& name = *entry.app_name;
        // A name that repairing would alter is dropped, whereas running applications are listed
        // with the repaired text.
        if (to_valid_utf8(name) != name) continue;
        const std::string lower = to_lower_full(name);
        // Matches inside longer words as well. Just the name is lowercased here, so the skip words
        // must be in lower case themselves.
        const bool skip = std::any_of(installed_app_skip_words.begin(), installed_app_skip_words.end(),
                                      [&](std::string_view w) { return lower.find(w) != std::string::npos; });
        if (!skip) names.push_back(name);
    }
}

std::vector<std::string> list_installed_apps(MonitorState& monitor) {
    std::vector<std::string> names;
    if (!monitor.app_folders) return names;
    std::set<std::string> seen_ids;
    // The order of the roots is their precedence, because seen_ids is shared across them and the
    // first entry with an id wins.
    for (const std::string& root : monitor.app_folders->roots())
        scan_app_folder(*monitor.app_folders, root, root, 0, names, seen_ids);
    if (names.size() >= 2) {
        sort_by_name(names, [](const std::string& s) -> std::string_view { return s; });
        dedup_names_ignore_case(names);
    }
    return names;
}

std::optional<std::string> volume_display_name(const Disk& disk) {
    // A removable disk is accepted wherever it is mounted. A fixed one must lie under one of these
    // folders, and "/Volumes" itself is ruled out; comparing components treats "/Volumes/" the
    // same.
    if (!disk.removable) {
        static constexpr std::string_view prefixes[] = {"/Volumes", "/media", "/mnt", "/run/media"};
        const bool listed = std::any_of(std::begin(prefixes), std::end(prefixes),
                                        [&](std::string_view p) { return under_prefix(disk.mount_point, p); });
        if (!listed || components(disk.mount_point) == components("/Volumes")) return std::nullopt;
    }
    std::string label = trim_white_space(to_valid_utf8(disk.label));
    if (!label.empty()) return label;
    if (const auto name = file_name(disk.mount_point)) return to_valid_utf8(*name);
    // Reached when the label is blank and the path has no last component. On Windows "D:\" becomes
    // "D:", while "/" shrinks to nothing and gives no name. A blank label on "/media/usb/" was
    // already answered with "usb" above.
    std::string text = disk.mount_point;
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    if (text.empty()) return std::nullopt;
    return to_valid_utf8(text);
}

std::vector<std::string> list_volume_names(MonitorState& monitor) {
    // Replaces the disk list kept in the monitor; without a source, the list already there is
    // used.
    if (monitor.disk_source) monitor.disks = monitor.disk_source->read();
    std::vector<std::string> names;
    for (const Disk& disk : monitor.disks) {
        if (auto name = volume_display_name(disk)) names.push_back(std::move(*name));
    }
    if (names.size() >= 2) {
        sort_by_name(names, [](const std::string& s) -> std::string_view { return s; });
        // Compares exactly, so "Usb" and "USB" both stay, unlike in the application lists.
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    return names;
}

}  // namespace noctavo
