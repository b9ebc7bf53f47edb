#pragma once

// Files are never written in place: the new content goes to a temporary file beside
// the real one ("<name>.json.tmp" for "<name>.json"), which is flushed to the disk and
// then renamed over it, so a reader sees either the old or the new content, never a
// half-written or (after a power cut) empty file. A link at the path is kept: its
// target is what gets replaced. The replaced file's permissions carry over.
// Failures carry the system's message followed by " (os error N)" (core/base/os_error.h).

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

// The path with its extension replaced by "json.tmp": settings.json -> settings.json.tmp.
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

// Where a file that this program could not read is kept: "<name>.bad" beside it.
std::filesystem::path damaged_copy_path_for(const std::filesystem::path& path);

// Creates the path's parent folder with every missing ancestor; a path without a
// parent, or an existing folder, is fine.
Status create_parent_folders(const std::filesystem::path& path);

// Whether `bytes` are a file the program can read; the failure says why not.
using ContentCheck = Status (*)(std::string_view bytes);

// Writes `contents` to the temporary file, which is created afresh (a stale one, or a
// link planted in its place, is removed first, never written through) and flushed to
// the disk, then renames it over `path`, or over the final target when `path` is a
// link. On failure the file keeps its old content and the temporary file is removed.
// Does not create folders.
//
// The file about to be replaced (the link's target, for a link) is read first. When it
// cannot be read, the save writes nothing anywhere and fails with the read error, since
// what cannot be read cannot be kept; for a pipe, a device or a socket, with "<name> is
// not a plain file". With `readable`, bytes that fail the check are kept as
// "<path>.bad" (replacing an older copy) and a line says so.
Status replace_file(const std::filesystem::path& path, std::string_view contents, ContentCheck readable = nullptr);

// The whole file as bytes.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace noctavo
