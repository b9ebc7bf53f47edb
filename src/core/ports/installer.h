#pragma once
// Handing over to a verified update installer: putting it on disk where no other user
// can swap it, and starting it apart from this process.
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace noctavo {

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Saves `bytes` as a private executable and starts it with `args`, without waiting.
    // On failure nothing is left on disk and nothing runs.
    virtual Status launch(std::string_view bytes, const std::vector<std::string>& args) = 0;
};

}  // namespace noctavo
