#include "platform/linux/proc_process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

namespace noctavo::platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr decltype(statfs::f_type) kProcSuperMagic = 0x9fa0;

bool parse_pid(const char* name, std::uint32_t& pid) {
    const char* end = name;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == name || *end != '\0') return false;
    return std::from_chars(name, end, pid).ec == std::errc{};
}

// "PID/leaf", relative to the procfs root.
struct EntryPath {
    char text[32];
    EntryPath(std::uint32_t pid, std::string_view leaf) {
        char* p = std::to_chars(text, text + 16, pid).ptr;
        *p++ = '/';
        p = std::copy(leaf.begin(), leaf.end(), p);
        *p = '\0';
    }
};

// The executable's path from its link's text: a replaced executable (an upgrade while it
// runs) still names the program.
std::string_view program_path(std::string_view link) {
    if (link.size() > kDeletedSuffix.size() && link.ends_with(kDeletedSuffix))
        link.remove_suffix(kDeletedSuffix.size());
    return link;
}

bool on_procfs(int fd) {
    struct statfs s;
    return fstatfs(fd, &s) == 0 && s.f_type == kProcSuperMagic;
}

struct Seen {
    std::uint32_t pid;
    ino_t inode;
};

}  // namespace

ProcProcessTable::ProcProcessTable(std::string proc_root) : root_(std::move(proc_root)) {}

bool ProcProcessTable::read_process(std::uint32_t pid, ProcessInfo& out) const {
    out.pid = pid;
    out.exe_path.reset();
    out.name.clear();

    char target[PATH_MAX];
    const ssize_t n = readlinkat(root_fd_.get(), EntryPath(pid, "exe").text, target, sizeof target);
    if (n > 0 && static_cast<size_t>(n) < sizeof target) {
        std::string path(program_path({target, static_cast<size_t>(n)}));
        const auto slash = path.rfind('/');
        out.name = slash == std::string::npos ? path : path.substr(slash + 1);
        out.exe_path = std::move(path);
        if (!out.name.empty()) return true;
    }

    // Kernel threads, zombies and other users' processes: the short command name.
    UniqueFd fd(openat(root_fd_.get(), EntryPath(pid, "comm").text, O_RDONLY | O_CLOEXEC));
    if (!fd) return out.exe_path.has_value();
    char buf[256];
    const ssize_t got = read(fd.get(), buf, sizeof buf);
    if (got <= 0) return out.exe_path.has_value();
    std::string_view text(buf, static_cast<size_t>(got));
    if (text.ends_with('\n')) text.remove_suffix(1);
    out.name.assign(text);
    return true;
}

bool ProcProcessTable::same_program(const ProcessInfo& p) const {
    char target[PATH_MAX];
    const ssize_t n = readlinkat(root_fd_.get(), EntryPath(p.pid, "exe").text, target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
    return program_path({target, static_cast<size_t>(n)}) == *p.exe_path;
}

bool ProcProcessTable::open_root() {
    if (root_fd_) return true;
    root_fd_.reset(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd_) return false;
    // The counts speak for this tree only on a procfs of our own pid namespace (its
    // "self" is our id): the last id handed out is the reader's namespace's. A
    // bind-mounted stand-in for them (as container tools provide) may lag behind the
    // kernel: trust only procfs's own.
    if (on_procfs(root_fd_.get())) {
        char self[32], mine[32];
        const ssize_t n = readlinkat(root_fd_.get(), "self", self, sizeof self);
        const char* end = std::to_chars(mine, mine + sizeof mine, getpid()).ptr;
        if (n > 0 && std::string_view(self, static_cast<size_t>(n)) == std::string_view(mine, end)) {
            loadavg_fd_.reset(openat(root_fd_.get(), "loadavg", O_RDONLY | O_CLOEXEC));
            if (loadavg_fd_ && !on_procfs(loadavg_fd_.get())) loadavg_fd_.reset();
        }
    }
    return true;
}

std::optional<ProcProcessTable::Census> ProcProcessTable::take_census() const {
    if (!loadavg_fd_) return std::nullopt;
    // "0.52 0.58 0.59 2/1075 24467": the last field is the id handed out last.
    char buf[128];
    const ssize_t n = pread(loadavg_fd_.get(), buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    std::string_view text(buf, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const auto space = text.rfind(' ');
    Census census;
    if (space == std::string_view::npos ||
        std::from_chars(text.data() + space + 1, text.data() + text.size(), census.last_pid).ec != std::errc{})
        return std::nullopt;
    // procfs counts every process in its root's link count.
    struct stat st;
    if (fstat(root_fd_.get(), &st) != 0) return std::nullopt;
    census.processes = st.st_nlink;
    return census;
}

void ProcProcessTable::clear() {
    if (!table_.empty()) ++generation_;
    table_.clear();
    slots_.clear();
    listed_census_.reset();
}

// Brings the table's set of processes up to date with the directory; new processes are
// read. Returns whether anything changed.
bool ProcProcessTable::list_and_merge(const std::optional<Census>& census) {
    // A fresh descriptor for each listing: the held one serves the per-process reads.
    UniqueFd listed(openat(root_fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueDir dir(listed ? fdopendir(listed.get()) : nullptr);
    if (dir) static_cast<void>(listed.release());  // the listing closes it now
    if (!dir) {
        const bool had = !table_.empty();
        clear();
        return had;
    }
    std::vector<Seen> seen;
    seen.reserve(table_.size() + 64);
    while (const dirent* e = readdir(dir.get())) {
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        std::uint32_t pid;
        if (parse_pid(e->d_name, pid)) seen.push_back({pid, e->d_ino});
    }
    dir.reset();
    listed_census_ = census;
    const auto by_pid = [](const Seen& a, const Seen& b) { return a.pid < b.pid; };
    if (!std::is_sorted(seen.begin(), seen.end(), by_pid)) std::sort(seen.begin(), seen.end(), by_pid);

    // Nothing came or went: the usual case, and nothing to do.
    if (seen.size() == table_.size()) {
        bool same = true;
        for (std::size_t i = 0; same && i < seen.size(); ++i)
            same = seen[i].pid == table_[i].pid && seen[i].inode == slots_[i].inode;
        if (same) return false;
    }

    std::vector<ProcessInfo> table;
    std::vector<Slot> slots;
    table.reserve(seen.size());
    slots.reserve(seen.size());
    std::size_t old = 0;
    for (const Seen& s : seen) {
        while (old < table_.size() && table_[old].pid < s.pid) ++old;
        if (old < table_.size() && table_[old].pid == s.pid && slots_[old].inode == s.inode) {
            table.push_back(std::move(table_[old]));
            slots.push_back(slots_[old]);
            continue;
        }
        // New, or an id taken over by a new process.
        ProcessInfo info;
        ++last_reads_;
        if (!read_process(s.pid, info)) continue;  // ended while we looked
        table.push_back(std::move(info));
        slots.push_back({s.inode, 1, refreshes_});
    }
    table_ = std::move(table);
    slots_ = std::move(slots);
    return true;
}

void ProcProcessTable::refresh() {
    ++refreshes_;
    last_listed_ = false;
    last_reads_ = 0;
    last_probes_ = 0;
    if (!open_root()) {
        clear();
        return;
    }

    bool changed = false;
    // Taken before listing, so that whatever happens during the listing shows next time.
    const std::optional<Census> census = take_census();
    if (!census || !listed_census_ || *census != *listed_census_) {
        last_listed_ = true;
        changed = list_and_merge(census);
    }

    // Known processes: young ones are read once more; the others' executable links are
    // compared every other refresh, by the parity of their id. A process whose link
    // cannot be read (a kernel thread, another user's process) keeps its first name.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table_.size(); ++i) {
        ProcessInfo& p = table_[i];
        Slot& slot = slots_[i];
        bool read_again = false;
        if (slot.read_at != refreshes_) {
            if (slot.reads_left > 0) {
                --slot.reads_left;
                read_again = true;
            } else if (p.exe_path && ((p.pid ^ refreshes_) & 1) == 0) {
                ++last_probes_;
                read_again = !same_program(p);
            }
        }
        bool keep = true;
        if (read_again) {
            ProcessInfo now;
            ++last_reads_;
            slot.read_at = refreshes_;
            keep = read_process(p.pid, now);
            if (!keep || now.name != p.name || now.exe_path != p.exe_path) changed = true;
            if (keep) p = std::move(now);
        }
        if (!keep) continue;  // ended: the next listing would drop it too
        if (kept != i) {
            table_[kept] = std::move(p);
            slots_[kept] = slot;
        }
        ++kept;
    }
    if (kept != table_.size()) {
        table_.resize(kept);
        slots_.resize(kept);
        listed_census_.reset();  // the listing and the table disagree now
    }
    if (changed) ++generation_;
}

}  // namespace noctavo::platform
