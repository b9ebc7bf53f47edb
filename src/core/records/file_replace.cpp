#include "core/records/file_replace.h"

#include <cerrno>
#include <fstream>

namespace noctavo {

namespace {

// errno as set by the failed call, or EIO when the C library left it at 0.
int last_errno() { return errno != 0 ? errno : EIO; }

}  // namespace

std::string os_error_text(std::error_code error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string os_error_text(int errno_value) {
    return os_error_text(std::error_code(errno_value, std::generic_category()));
}

std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary.replace_extension("json.tmp");
    return temporary;
}

Status create_parent_folders(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return fail(os_error_text(error));
    return {};
}

// File streams rather than std::fopen: they open a path in the system's own form (wide on
// Windows), where fopen would take a narrow text.
Status replace_file(const std::filesystem::path& path, std::string_view contents) {
    const std::filesystem::path temporary = temporary_path_for(path);
    std::ofstream file;
    // Unbuffered, so the text goes out in one write call.
    file.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    file.open(temporary, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) return fail(os_error_text(last_errno()));
    errno = 0;
    if (!contents.empty() && !file.write(contents.data(), static_cast<std::streamsize>(contents.size()))) {
        return fail(os_error_text(last_errno()));
    }
    errno = 0;
    file.close();
    if (file.fail()) return fail(os_error_text(last_errno()));

    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return fail(os_error_text(error));
    return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream file;
    errno = 0;
    file.open(path, std::ios::binary);
    if (!file.is_open()) return fail(os_error_text(last_errno()));
    std::string bytes;
    char buffer[16384];
    for (;;) {
        errno = 0;
        file.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        // A read error (a folder on Linux opens, then fails to read) sets badbit; the end
        // of the file only eofbit and failbit.
        if (file.bad()) return fail(os_error_text(last_errno()));
        if (!file) break;
    }
    return bytes;
}

}  // namespace noctavo
