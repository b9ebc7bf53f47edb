#pragma once
// The few file operations that the portable library cannot do soundly: creating a file
// that must not already exist without ever following a link, making its content and its
// rename survive a power cut, and keeping the permissions of the file it replaces. The
// core builds its durable replacement of settings.json and stats.json from these
// (records/file_replace.h).
//
// Declared once; each platform folder has one body in its file_store.cpp, and the
// build links exactly one of them into the core itself (src/platform/CMakeLists.txt),
// so that everything that links the core has one. A platform without a body of its own
// takes fake/'s portable one, which does everything here except flushing to the disk.
//
// Every operation reports the system's own error (errno on POSIX, GetLastError on
// Windows); success is an empty error code. A missing file must compare equal to
// std::errc::no_such_file_or_directory, a folder where a file is expected to
// std::errc::is_a_directory, and anything else that is not a plain file (a pipe, a
// device, a socket) to std::errc::no_such_device_or_address, since the core tells those
// cases apart.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace noctavo {

// The whole file at `path` (links followed) into `bytes`. Only a plain file is read, and
// nothing else is waited on (a pipe without a writer, a device without data).
std::error_code read_whole_file(const std::filesystem::path& path, std::string& bytes);

// Removes the file or link named `path` (a link itself, never what it points to); no
// such file is success. A folder is not removed: it gives std::errc::is_a_directory.
std::error_code remove_file_entry(const std::filesystem::path& path);

// Creates `path` as a new file holding `contents` and flushes it to the disk before
// returning. Fails, touching nothing, when anything at all is at `path` already, a
// link included (the link is not followed). The new file gets the permissions of
// `permissions_of` when that names an existing file (links followed), otherwise the
// system's default for a new file. After a failure a partly written file may remain.
std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents,
                               const std::filesystem::path& permissions_of);

// Renames `from` to `to`, replacing what `to` names (a link at `to` is replaced, not
// followed), and makes the rename itself durable before returning. On success the
// rename has happened even if making it durable failed: that is not reported, since
// the caller could neither undo nor retry it.
std::error_code move_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace noctavo
