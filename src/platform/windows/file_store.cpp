// The Windows body of the file store. Paths go to the wide-character calls as the
// standard library holds them on Windows (UTF-16 already), so no name is converted.
//
// Permissions: a new file takes the access rules its folder passes on to new files, and
// the temporary file is always created in the folder of the file it replaces, so it gets
// what that file got when it was made. Rules that someone set on the replaced file alone
// do not carry over: copying a file's access list means reading, rewriting and
// re-inheriting security descriptors, where a mistake silently opens a private file to
// others, which is worse than what it would fix.
#include "core/ports/file_store.h"

#include <windows.h>

#include <algorithm>

#include "handles/win32.h"

namespace noctavo {

namespace {

std::error_code system_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }
std::error_code last_error() { return system_error(GetLastError()); }

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Windows refuses a folder opened or deleted as a file with "access denied", which
// would read as a permissions problem; the port names a folder for what it is.
bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows has no error code of its own for that, so the C library's number stands in.
std::error_code folder_error() { return std::make_error_code(std::errc::is_a_directory); }

// WriteFile may write less than asked (a full disk reached mid-way); what is left is
// written on, so a short write never passes for a whole one.
std::error_code write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error();
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace

std::error_code read_whole_file(const std::filesystem::path& path, std::string& bytes) {
    // Shared every way, so that reading never stands in the way of a save replacing the file.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && is_folder(path)) return folder_error();
        return system_error(error);
    }
    // A name may lead to a pipe or a device (a link can point there), whose read waits for
    // a writer as long as it takes: only a file on a disk is read.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return std::make_error_code(std::errc::no_such_device_or_address);
    bytes.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return last_error();
        if (read == 0) return {};
        bytes.append(buffer, read);
    }
}

std::error_code remove_file_entry(const std::filesystem::path& path) {
    // DeleteFileW removes a link to a file itself, not its target.
    if (DeleteFileW(path.c_str())) return {};
    const DWORD error = GetLastError();
    if (missing(error)) return {};
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return system_error(error);
    }
    // A link to a folder is a folder entry that points elsewhere: removing the entry
    // removes the link and leaves the folder it names alone. A real folder stays.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return folder_error();
    if (!RemoveDirectoryW(path.c_str())) return last_error();
    return {};
}

std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents,
                               [[maybe_unused]] const std::filesystem::path& permissions_of) {
    // CREATE_NEW fails on any name that is there, a dangling link included, and opening
    // the reparse point rather than what it names says the same of a link: a file
    // planted under this name is never written through.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return last_error();
    if (std::error_code error = write_all(file.get(), contents)) return error;
    // Before the rename: otherwise a power cut can leave the new name on an empty file.
    if (!FlushFileBuffers(file.get())) return last_error();
    if (!CloseHandle(file.release())) return last_error();
    return {};
}

std::error_code move_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Replacing the name at `to` replaces a link there rather than its target.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return last_error();
    }
    // Write-through covers a move done as a copy to another volume; a rename within one
    // volume is a change to the file system's own records, which flushing the renamed
    // file asks it to write out too. A failure here does not undo the rename.
    UniqueHandle moved(CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (moved) (void)FlushFileBuffers(moved.get());
    return {};
}

}  // namespace noctavo
