#pragma once
// Putting a verified installer on disk and starting it apart from this process.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace noctavo::update {

// Writes `bytes` as an executable (mode 0700) into a new private folder (mode 0700) under
// $TMPDIR or /tmp, so no other user can swap it between writing and starting. Gives its path.
Result<std::string> save_installer(std::string_view bytes);

// Starts `path` with `args` directly (no shell), in a session of its own, with standard
// input from /dev/null and none of this process's other descriptors, and does not wait.
Status start_detached(const std::string& path, const std::vector<std::string>& args);

}  // namespace noctavo::update
