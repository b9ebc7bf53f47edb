#pragma once
// Putting a verified installer on disk and starting it apart from this process.
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "core/base/result.h"
#include "core/ports/installer.h"

namespace noctavo::platform {

// Writes `bytes` as an executable (mode 0700) into a new private folder (mode 0700) under
// $TMPDIR or /tmp, so no other user can swap it between writing and starting. Gives its path.
Result<std::string> save_installer(std::string_view bytes);

// Starts `path` with `args` directly (no shell), in a session of its own, with standard
// input from /dev/null and none of this process's other descriptors, and does not wait.
Status start_detached(const std::string& path, const std::vector<std::string>& args);

// The two above as the update's launcher; a failed start removes what was saved.
std::shared_ptr<InstallerLauncher> make_installer_launcher();

}  // namespace noctavo::platform
