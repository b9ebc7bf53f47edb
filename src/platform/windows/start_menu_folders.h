#pragma once
// The Start Menu program folders of all users and of this user, as the application
// launchers' folders: every ".lnk" shortcut is a launcher named by its file stem.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

// The name a shortcut file is listed under: the stem of a name whose extension (after
// the last dot that does not start the name) is "lnk" in any letter case.
std::optional<std::string> shortcut_stem(std::string_view file_name);

class StartMenuFolders final : public AppFolders {
public:
    // "<ProgramData>\Microsoft\Windows\Start Menu\Programs", then the same under APPDATA;
    // an unset variable gives no folder. Read at every call.
    std::vector<std::string> roots() override;
    // Entries with a name that is not valid Unicode are left out.
    std::vector<AppFolderEntry> list(const std::string& root, const std::string& folder) override;
};

}  // namespace noctavo::platform
