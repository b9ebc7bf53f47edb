/*
 * Counts the processes in /proc with plain system calls, and forks idle children that raise that
 * count.
 */
#include "support/proc_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "handles/fd.h"

namespace noctavo::bench {

std::size_t bare_scan(bool read_each) {
    std::size_t n = 0;
    const UniqueDir dir(opendir("/proc"));
    if (!dir) return 0;
    char path[300], buf[4096];
    while (const dirent* e = readdir(dir.get())) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        ++n;
        if (!read_each) continue;
        // The results are dropped: only the cost of reading matters, and a process may end in
        // between.
        std::snprintf(path, sizeof path, "/proc/%s/exe", e->d_name);
        (void)readlink(path, buf, sizeof buf);
        std::snprintf(path, sizeof path, "/proc/%s/comm", e->d_name);
        if (const UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC)); fd) (void)read(fd.get(), buf, sizeof buf);
    }
    return n;
}

std::vector<pid_t> idle_children(int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The kernel kills the child when the forking thread ends, so an aborted benchmark
            // leaves none behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) pause();
        }
        // The list may be shorter than `count`.
        if (pid < 0) break;
        pids.push_back(pid);
    }
    return pids;
}

}  // namespace noctavo::bench
