#include "core/ports/app_paths.h"

#include <cstdlib>

namespace noctavo {

namespace {

// An XDG base folder: the variable when it holds an absolute path (a relative one is
// invalid and ignored, as the base-directory rules say), else HOME joined with
// `fallback`. No HOME and no variable: the folder cannot be resolved.
Result<std::string> xdg_folder(const char* variable, const char* fallback, std::string_view identifier) {
    std::string base;
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        base = value;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/" + fallback;
    } else {
        return fail(std::string("could not find the user's folders: neither ") + variable + " nor HOME is set");
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + std::string(identifier);
}

}  // namespace

Result<std::string> app_data_dir(std::string_view identifier) {
    return xdg_folder("XDG_DATA_HOME", ".local/share", identifier);
}

Result<std::string> app_cache_dir(std::string_view identifier) {
    return xdg_folder("XDG_CACHE_HOME", ".cache", identifier);
}

}  // namespace noctavo
