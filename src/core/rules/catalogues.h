#pragma once
// The catalogues the rules and the page's pickers work with: running processes by
// name, running applications (processes with a window a user would call an open
// program), installed applications and removable volumes. The platform supplies raw
// lists; naming, filtering, sorting and de-duplication happen here.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/records/settings.h"
#include "core/rules/monitor_state.h"

namespace noctavo {

// The normalised names of the process table as it stands (no refresh).
std::unordered_set<std::string> collect_process_names(MonitorState& monitor);

// The processes that own a counted window and have a known executable, named by their
// display name (cached per executable path for good) or else the executable's file stem;
// sorted with lowercase_less, neighbours equal ignoring ASCII case removed. The caller
// refreshes the process table first.
std::vector<AppEntry> list_running_apps(MonitorState& monitor);

// The file name without its last extension ("a.tar.gz" gives "a.tar", ".profile" stays);
// nullopt when the path has no file name.
std::optional<std::string> file_stem(std::string_view path);

// Launchers whose lower-cased name contains one of these are not applications.
inline constexpr std::array<std::string_view, 6> installed_app_skip_words{"uninstall", "desinstalar", "readme",
                                                                          "help",      "ayuda",       "website"};
// Folders are entered below a root while the level is below this.
inline constexpr std::uint8_t installed_app_max_depth = 3;

// Appends the launcher names found in `folder` (at `depth`, 0 for a root) and in the
// folders below it. `seen_ids` holds the launcher ids met so far: a launcher whose id
// was met before is hidden by that one.
void scan_app_folder(AppFolders& source, const std::string& root, const std::string& folder, std::uint8_t depth,
                     std::vector<std::string>& names, std::set<std::string>& seen_ids);

// The installed applications' names from every root, sorted, neighbours equal ignoring
// ASCII case removed. The caller holds the monitor lock.
std::vector<std::string> list_installed_apps(MonitorState& monitor);

// The name a disk is listed under, or nullopt when it is not listed: removable disks,
// and others mounted under /Volumes, /media, /mnt or /run/media.
std::optional<std::string> volume_display_name(const Disk& disk);

// Refreshes the disk list and returns the listed names, sorted, exact duplicates removed.
std::vector<std::string> list_volume_names(MonitorState& monitor);

}  // namespace noctavo
