/*
 * Reads processes and threads from the text files in /proc and adds up their memory, wakeups and
 * CPU time. A file that cannot be opened reads as empty, so a process that has ended adds nothing.
 * The activity counters run from a thread's start, so a figure for a stretch of time takes two
 * activity_of snapshots and activity_between.
 */
#include "support/process_probe.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace noctavo::bench {

namespace {

std::string read_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

std::vector<pid_t> numbered_entries(const std::string& folder) {
    std::vector<pid_t> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename();
        if (all_digits(name)) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// The fields of a stat line after the command name, which may hold spaces.
std::vector<std::string> stat_fields(const std::string& path) {
    const std::string line = read_line(path);
    std::vector<std::string> fields;
    // The last parenthesis counts, as the name may hold one too: "42 (a) b) S 7" gives "S" and
    // "7", the state and the parent's id.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(line.substr(close + 2));
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

Activity task_activity(const std::string& task) {
    Activity a;
    std::ifstream status(task + "/status");
    // The match is tied to the start of the line, which keeps out nonvoluntary_ctxt_switches.
    for (std::string line; std::getline(status, line);) {
        // A thread goes to sleep of its own accord once per wakeup; being preempted (the
        // involuntary switches) is the machine's load, not the program waking.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            a.switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
    }
    std::istringstream sched(read_line(task + "/schedstat"));
    // Only the first number, the time on the CPU in nanoseconds, is taken.
    sched >> a.cpu_ns;
    return a;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, pid_t> parent;
    for (const pid_t pid : numbered_entries("/proc")) {
        const auto fields = stat_fields("/proc/" + std::to_string(pid) + "/stat");
        if (fields.size() > 1) parent[pid] = static_cast<pid_t>(std::stol(fields[1]));
    }
    std::vector<pid_t> out{root};
    for (const auto& [pid, ppid] : parent) {
        // Climbs from parent to parent until it meets `root`, process 1 or an unknown id. With
        // root 10, parent of 20, parent of 30, process 30 climbs over 20 to 10 and is listed.
        for (pid_t p = ppid; p > 1; p = parent.count(p) ? parent[p] : 0) {
            if (p == root) {
                out.push_back(pid);
                break;
            }
        }
    }
    return out;
}

std::string process_name(pid_t pid) { return read_line("/proc/" + std::to_string(pid) + "/comm"); }

Memory memory_of(pid_t pid) {
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        const auto value = [&] { return std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10); };
        // The colon keeps out the more detailed lines such as "Pss_Anon:", which would overwrite
        // the total.
        if (line.rfind("Pss:", 0) == 0) m.pss_kib = value();
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0 ||
            line.rfind("Private_Hugetlb:", 0) == 0) {
            m.uss_kib += value();
        }
    }
    return m;
}

// Pages shared only among these processes are missing from the private sum, while their shares do
// add up in the proportional one.
Memory memory_of(const std::vector<pid_t>& pids) {
    Memory total;
    for (const pid_t pid : pids) {
        const Memory m = memory_of(pid);
        total.uss_kib += m.uss_kib;
        total.pss_kib += m.pss_kib;
    }
    return total;
}

ActivitySnapshot activity_of(const std::vector<pid_t>& pids) {
    ActivitySnapshot out;
    for (const pid_t pid : pids) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        // Thread ids are unique across processes, so one flat map holds them all.
        for (const pid_t tid : numbered_entries(tasks)) out[tid] = task_activity(tasks + "/" + std::to_string(tid));
    }
    return out;
}

Activity activity_between(const ActivitySnapshot& before, const ActivitySnapshot& after) {
    Activity total;
    for (const auto& [tid, now] : after) {
        const auto then = before.find(tid);
        // A thread that went from 100 to 130 switches adds 30; one absent from `before` adds its
        // whole count.
        const Activity base = then == before.end() ? Activity{} : then->second;
        // The counts are unsigned, so a smaller later value would wrap round to a huge difference.
        if (now.switches < base.switches || now.cpu_ns < base.cpu_ns) continue;  // the id was reused
        total.switches += now.switches - base.switches;
        total.cpu_ns += now.cpu_ns - base.cpu_ns;
    }
    return total;
}

std::vector<ThreadActivity> threads_of(pid_t pid) {
    std::vector<ThreadActivity> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const pid_t tid : numbered_entries(tasks)) {
        const std::string task = tasks + "/" + std::to_string(tid);
        out.push_back({tid, read_line(task + "/comm"), task_activity(task)});
    }
    return out;
}

bool maps_contain(pid_t pid, const std::string& needle) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
}

int webkit_processes(const std::vector<pid_t>& pids) {
    // The kernel cuts these names to 15 characters, so only the start is compared.
    return static_cast<int>(
        std::count_if(pids.begin(), pids.end(), [](pid_t pid) { return process_name(pid).rfind("WebKit", 0) == 0; }));
}

// Sorts its own copy. An even count takes the mean of the middle two: 1, 3, 5, 9 give 4. No values
// give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace noctavo::bench
