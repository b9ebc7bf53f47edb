// The portable body of the file store, written with the standard library alone: the
// fake platform's, the core-only builds', and any platform's until it has its own. It
// keeps every promise of the port except the flush to the disk, which the standard
// library cannot ask for.
#include "core/ports/file_store.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace noctavo {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// errno as the failed call left it, or a plain I/O error when it left none.
std::error_code last_error() {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

}  // namespace

std::error_code read_whole_file(const std::filesystem::path& path, std::string& bytes) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (error) return error;
    if (std::filesystem::is_directory(status)) return std::make_error_code(std::errc::is_a_directory);
    // Opening a pipe would wait for a writer.
    if (!std::filesystem::is_regular_file(status)) return std::make_error_code(std::errc::no_such_device_or_address);
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return last_error();
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::make_error_code(std::errc::io_error);
    return {};
}

std::error_code remove_file_entry(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (error) return error;
    if (std::filesystem::is_directory(status)) return std::make_error_code(std::errc::is_a_directory);
    std::filesystem::remove(path, error);
    return error;
}

std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents,
                               const std::filesystem::path& permissions_of) {
    // "x" is the C library's exclusive creation: it fails on any name that is there, a
    // link included, so it never writes through one.
    errno = 0;
    FilePtr file(std::fopen(path.string().c_str(), "wbx"));
    if (!file) return last_error();
    std::error_code error;
    const std::filesystem::file_status original = std::filesystem::status(permissions_of, error);
    if (!error && std::filesystem::is_regular_file(original)) {
        std::filesystem::permissions(path, original.permissions(), std::filesystem::perm_options::replace, error);
        if (error) return error;
    }
    errno = 0;
    if (!contents.empty() && std::fwrite(contents.data(), 1, contents.size(), file.get()) != contents.size()) {
        return last_error();
    }
    errno = 0;
    if (std::fclose(file.release()) != 0) return last_error();
    return {};
}

std::error_code move_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

}  // namespace noctavo
