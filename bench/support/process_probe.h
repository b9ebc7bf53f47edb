#pragma once
// What the benchmarks read about a running program from /proc: its process tree, its
// memory (private and proportional), its wakeups and its CPU time, summed over every
// thread of every process.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace noctavo::bench {

// `root` and every process below it, from /proc's parent links; `root` first.
std::vector<pid_t> process_tree(pid_t root);
std::string process_name(pid_t pid);

struct Memory {
    long uss_kib = 0;  // private pages: what ending the processes would give back
    long pss_kib = 0;  // private pages plus each shared page's share
};
Memory memory_of(pid_t pid);
Memory memory_of(const std::vector<pid_t>& pids);

// Wakeups (the voluntary context switches: each is the thread going to sleep, once per
// wakeup) and CPU time.
struct Activity {
    std::uint64_t switches = 0;
    std::uint64_t cpu_ns = 0;
};
// Every thread's counts now, by thread id.
using ActivitySnapshot = std::map<pid_t, Activity>;
ActivitySnapshot activity_of(const std::vector<pid_t>& pids);
// What the threads did between two snapshots: a thread that started meanwhile counts
// from zero; one that ended meanwhile is left out.
Activity activity_between(const ActivitySnapshot& before, const ActivitySnapshot& after);

// One thread's activity, for every thread of `pid`.
struct ThreadActivity {
    pid_t tid = 0;
    std::string name;
    Activity activity;
};
std::vector<ThreadActivity> threads_of(pid_t pid);

// Whether `pid` has a file whose path contains `needle` mapped.
bool maps_contain(pid_t pid, const std::string& needle);

// Processes among `pids` whose name starts with "WebKit".
int webkit_processes(const std::vector<pid_t>& pids);

double median(std::vector<double> values);

}  // namespace noctavo::bench
