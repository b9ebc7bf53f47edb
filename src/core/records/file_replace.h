#pragma once

// Files are never written in place: the new content goes to a temporary file beside
// the real one ("<name>.json.tmp" for "<name>.json"), which is then renamed over it,
// so a reader sees either the old or the new content, never a half-written file.
// Failures carry the system's message followed by " (os error N)".

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/result.h"

namespace noctavo {

// "<message> (os error <code>)".
std::string os_error_text(std::error_code error);
// The same for an errno value.
std::string os_error_text(int errno_value);

// The path with its extension replaced by "json.tmp": settings.json -> settings.json.tmp.
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

// Creates the path's parent folder with every missing ancestor; a path without a
// parent, or an existing folder, is fine.
Status create_parent_folders(const std::filesystem::path& path);

// Writes `contents` to the temporary file in one write (creating or emptying it), then
// renames it over `path`. On failure the temporary file is left where it is and
// `path` keeps its old content. Does not create folders.
Status replace_file(const std::filesystem::path& path, std::string_view contents);

// The whole file as bytes.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace noctavo
