#pragma once
// Owners for POSIX handles: a file descriptor, an open directory listing.
#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace noctavo {

// One file descriptor, closed at the end; moved, never copied. -1 is "none".
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor to the caller, for a close whose result matters.
    [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// An opendir/fdopendir listing; closing it closes the descriptor it reads from.
using UniqueDir = std::unique_ptr<DIR, DirClose>;

}  // namespace noctavo
