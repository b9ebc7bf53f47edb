#include "platform/linux/proc_process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

namespace noctavo::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

bool parse_pid(const char* name, std::uint32_t& pid) {
    const char* end = name;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == name || *end != '\0') return false;
    return std::from_chars(name, end, pid).ec == std::errc{};
}

struct Seen {
    std::uint32_t pid;
    ino_t inode;
};

}  // namespace

ProcProcessTable::ProcProcessTable(std::string proc_root) : root_(std::move(proc_root)) {}

bool ProcProcessTable::read_process(std::uint32_t pid, ProcessInfo& out) {
    char rel[32];
    auto [p, ec] = std::to_chars(rel, rel + 16, pid);
    out.pid = pid;
    out.exe_path.reset();
    out.name.clear();

    static constexpr char exe[] = "/exe";
    std::copy(exe, exe + sizeof exe, p);
    char target[PATH_MAX];
    const ssize_t n = readlinkat(root_fd_.get(), rel, target, sizeof target);
    if (n > 0 && static_cast<size_t>(n) < sizeof target) {
        std::string path(target, static_cast<size_t>(n));
        // A replaced executable (an upgrade while it runs) still names the program.
        if (path.size() > kDeletedSuffix.size() && path.ends_with(kDeletedSuffix))
            path.resize(path.size() - kDeletedSuffix.size());
        const auto slash = path.rfind('/');
        out.name = slash == std::string::npos ? path : path.substr(slash + 1);
        out.exe_path = std::move(path);
        if (!out.name.empty()) return true;
    }

    // Kernel threads, zombies and other users' processes: the short command name.
    static constexpr char comm[] = "/comm";
    std::copy(comm, comm + sizeof comm, p);
    UniqueFd fd(openat(root_fd_.get(), rel, O_RDONLY | O_CLOEXEC));
    if (!fd) return out.exe_path.has_value();
    char buf[256];
    const ssize_t got = read(fd.get(), buf, sizeof buf);
    if (got <= 0) return out.exe_path.has_value();
    std::string_view text(buf, static_cast<size_t>(got));
    if (text.ends_with('\n')) text.remove_suffix(1);
    out.name.assign(text);
    return true;
}

void ProcProcessTable::refresh() {
    last_reads_ = 0;
    if (!root_fd_) {
        root_fd_.reset(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root_fd_) {
            if (!table_.empty()) ++generation_;
            table_.clear();
            slots_.clear();
            return;
        }
    }
    // A fresh descriptor for each listing: the held one serves the per-process reads.
    UniqueFd listed(openat(root_fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueDir dir(listed ? fdopendir(listed.get()) : nullptr);
    if (dir) static_cast<void>(listed.release());  // the listing closes it now
    if (!dir) {
        if (!table_.empty()) ++generation_;
        table_.clear();
        slots_.clear();
        return;
    }
    std::vector<Seen> seen;
    seen.reserve(table_.size() + 64);
    while (const dirent* e = readdir(dir.get())) {
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        std::uint32_t pid;
        if (parse_pid(e->d_name, pid)) seen.push_back({pid, e->d_ino});
    }
    dir.reset();
    if (!std::is_sorted(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.pid < b.pid; }))
        std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.pid < b.pid; });

    // Nothing came, went or waits for a second read: the usual case, and nothing to do.
    if (seen.size() == table_.size()) {
        bool same = true;
        for (std::size_t i = 0; same && i < seen.size(); ++i)
            same = seen[i].pid == table_[i].pid && seen[i].inode == slots_[i].inode && slots_[i].reads_left == 0;
        if (same) return;
    }
    ++generation_;

    std::vector<ProcessInfo> table;
    std::vector<Slot> slots;
    table.reserve(seen.size());
    slots.reserve(seen.size());
    std::size_t old = 0;
    for (const Seen& s : seen) {
        while (old < table_.size() && table_[old].pid < s.pid) ++old;
        const bool known = old < table_.size() && table_[old].pid == s.pid && slots_[old].inode == s.inode;
        if (known && slots_[old].reads_left == 0) {
            table.push_back(std::move(table_[old]));
            slots.push_back(slots_[old]);
            continue;
        }
        ProcessInfo info;
        ++last_reads_;
        if (!read_process(s.pid, info)) continue;  // ended while we looked
        table.push_back(std::move(info));
        slots.push_back({s.inode, known ? slots_[old].reads_left - 1 : 1});
    }
    table_ = std::move(table);
    slots_ = std::move(slots);
}

}  // namespace noctavo::platform
