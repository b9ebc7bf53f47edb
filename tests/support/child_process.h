#pragma once
// A child process that a test starts and that ends with its owner.
#include <sys/types.h>

#include <time.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace noctavo::test {

class ChildProcess {
public:
    ChildProcess() = default;
    // Starts argv[0] (looked up on PATH) with the test's environment plus `extra_env`
    // ("NAME=value" entries replace inherited ones, a bare "NAME" removes one), its output
    // on the descriptors given (the test's own for -1). Throws std::runtime_error on failure.
    static ChildProcess spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
                              int stdout_fd = -1, int stderr_fd = -1);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    bool running();
    // Sends `signal` and waits up to `timeout`; then SIGKILL. Returns the wait status.
    int stop(int signal = 15, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the child to end by itself; nullopt when it is still running after `timeout`.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

private:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A fresh private folder under $TMPDIR, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Polls `ready` every 20 ms until it returns true or `timeout` passes.
bool wait_until(const auto& ready, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        struct timespec ts {
            0, 20'000'000
        };
        nanosleep(&ts, nullptr);
    }
    return true;
}

}  // namespace noctavo::test
