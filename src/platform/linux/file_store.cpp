#include "core/ports/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "handles/fd.h"

namespace noctavo {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The kernel may cut a write short (a signal, a full disk reached mid-way); what is left
// is written on, so a short write never passes for a whole one.
std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// What the port says of anything but a plain file: a folder, or the rest.
std::error_code not_a_plain_file(mode_t mode) {
    return std::make_error_code(S_ISDIR(mode) ? std::errc::is_a_directory : std::errc::no_such_device_or_address);
}

}  // namespace

std::error_code read_whole_file(const std::filesystem::path& path, std::string& bytes) {
    // A pipe makes an open wait for a writer, and a read wait for data, for as long as it
    // takes; a device may act on being opened at all. Only a plain file is opened, and the
    // open does not wait, in case something else has taken the name meanwhile.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return last_error();
    if (!S_ISREG(st.st_mode)) return not_a_plain_file(st.st_mode);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return last_error();
    if (::fstat(fd.get(), &st) != 0) return last_error();
    if (!S_ISREG(st.st_mode)) return not_a_plain_file(st.st_mode);
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return {};
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::error_code remove_file_entry(const std::filesystem::path& path) {
    // unlink removes a link itself and refuses a folder (EISDIR on Linux).
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return last_error();
}

std::error_code write_new_file(const std::filesystem::path& path, std::string_view contents,
                               const std::filesystem::path& permissions_of) {
    // O_EXCL fails on any name that is there, a dangling link included, and O_NOFOLLOW
    // says the same of a link: a file planted under this name is never written through.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return last_error();
    // Exactly the old mode (which the umask would narrow at open), so a file the user
    // made private stays private.
    struct stat original {};
    if (::stat(permissions_of.c_str(), &original) == 0 && S_ISREG(original.st_mode)) {
        if (::fchmod(fd.get(), original.st_mode & 0777) != 0) return last_error();
    }
    if (std::error_code error = write_all(fd.get(), contents)) return error;
    // Before the rename: otherwise a power cut can leave the new name on an empty file.
    if (::fsync(fd.get()) != 0) return last_error();
    if (::close(fd.release()) != 0) return last_error();
    return {};
}

std::error_code move_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    // The rename lives in the folder's entries; some file systems refuse to sync a
    // folder, and the rename has happened either way, so a failure here is not one.
    UniqueFd folder(::open(folder_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) (void)::fsync(folder.get());
    return {};
}

}  // namespace noctavo
