// Memory of the running program with its window hidden: proportional set size (PSS,
// /proc/PID/smaps_rollup) of the program itself and of every process it started (the
// web view's processes and their sandbox), a few seconds after the page has mounted.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "handles/fd.h"
#include "support/child_process.h"
#include "support/private_buses.h"
#include "support/x_server.h"

using namespace noctavo::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kProgram = NOCTAVO_BINARY_DIR "/src/noctavo";

long pss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Pss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
    }
    return 0;
}

std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Every process below `root`, from /proc's parent links.
std::vector<pid_t> descendants(pid_t root) {
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    std::vector<pid_t> out;
    for (const auto& [pid, ppid] : parent) {
        for (pid_t p = ppid; p > 1; p = parent.count(p) ? parent[p] : 0) {
            if (p == root) {
                out.push_back(pid);
                break;
            }
        }
    }
    return out;
}

}  // namespace

int main() {
    setenv("NO_AT_BRIDGE", "1", 1);
    PrivateBuses buses;
    XServer x(true);
    buses.start_template(Bus::system, "logind", "org.freedesktop.login1");
    buses.start_template(Bus::session, "notification_daemon", "org.freedesktop.Notifications");
    TempDir home;
    int fds[2];
    if (pipe(fds) != 0) return 1;
    noctavo::UniqueFd read_end(fds[0]);
    noctavo::UniqueFd write_end(fds[1]);
    ChildProcess child = ChildProcess::spawn(
        {kProgram, "--hidden"},
        {"HOME=" + home.path(), "XDG_DATA_HOME=" + home / "data", "XDG_CONFIG_HOME=" + home / "config",
         "XDG_CACHE_HOME=" + home / "cache", "G_MESSAGES_DEBUG=Noctavo", "LANG=C.UTF-8"},
        write_end.get());
    write_end.reset();
    std::string buffer;
    const auto start = std::chrono::steady_clock::now();
    while (buffer.find("page mounted") == std::string::npos && std::chrono::steady_clock::now() - start < 30s) {
        pollfd p{read_end.get(), POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(read_end.get(), chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (buffer.find("page mounted") == std::string::npos) {
        std::fprintf(stderr, "the page did not mount\n");
        return 1;
    }
    std::this_thread::sleep_for(5s);  // a few engine ticks, the page settled

    const long program = pss_kib(child.pid());
    long others = 0;
    std::printf("PSS after start, window hidden:\n  %-24s %8.1f MB\n", process_name(child.pid()).c_str(),
                static_cast<double>(program) / 1024.0);
    for (const pid_t pid : descendants(child.pid())) {
        const long kib = pss_kib(pid);
        others += kib;
        std::printf("  %-24s %8.1f MB\n", process_name(pid).c_str(), static_cast<double>(kib) / 1024.0);
    }
    std::printf("  program %.1f MB (target <= 40 MB), all processes %.1f MB (target <= 150 MB)\n",
                static_cast<double>(program) / 1024.0, static_cast<double>(program + others) / 1024.0);
    read_end.reset();
    child.stop();
    return 0;
}
