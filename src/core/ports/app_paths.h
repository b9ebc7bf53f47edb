#pragma once
// Where the program keeps its files.
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

// The per-user application data folder for `identifier` (on Linux
// $XDG_DATA_HOME/<identifier>, by default ~/.local/share/<identifier>). Not created here;
// the file writers create it.
Result<std::string> app_data_dir(std::string_view identifier);

// The per-user cache folder for `identifier` ($XDG_CACHE_HOME/<identifier>).
Result<std::string> app_cache_dir(std::string_view identifier);

}  // namespace noctavo
