#include "core/records/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace noctavo {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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

Status replace_file(const std::filesystem::path& path, std::string_view contents) {
    const std::filesystem::path temporary = temporary_path_for(path);
    errno = 0;
    std::FILE* raw = std::fopen(temporary.c_str(), "wb");
    if (raw == nullptr) return fail(os_error_text(last_errno()));
    FilePtr file(raw);
    // Unbuffered, so the text goes out in one write call.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    errno = 0;
    if (!contents.empty() && std::fwrite(contents.data(), 1, contents.size(), file.get()) != contents.size()) {
        return fail(os_error_text(last_errno()));
    }
    errno = 0;
    if (std::fclose(file.release()) != 0) return fail(os_error_text(last_errno()));

    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return fail(os_error_text(error));
    return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
    errno = 0;
    std::FILE* raw = std::fopen(path.c_str(), "rb");
    if (raw == nullptr) return fail(os_error_text(last_errno()));
    FilePtr file(raw);
    std::string bytes;
    char buffer[16384];
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) return fail(os_error_text(last_errno()));
            break;
        }
    }
    return bytes;
}

}  // namespace noctavo
