#pragma once
// The process table read from procfs, refreshed in place. A process is read in full when
// it appears (and once more on the next refresh, in case it was caught between fork and
// exec); after that only its executable link is compared, every other refresh, so that a
// program started later by exec (a launcher script's last line) is noticed within two
// refreshes. The directory itself is listed again only when the kernel's counts say a
// process was created or has ended since the last listing.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/sensors.h"
#include "handles/fd.h"

namespace noctavo::platform {

class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(std::string proc_root = "/proc");

    void refresh() override;
    const std::vector<ProcessInfo>& processes() const override { return table_; }
    std::uint64_t generation() const override { return generation_; }

    // What the last refresh did (for tests and benchmarks): whether it listed the
    // directory, how many processes it read in full, how many executable links it compared.
    bool last_listed() const { return last_listed_; }
    std::size_t last_read_count() const { return last_reads_; }
    std::size_t last_probe_count() const { return last_probes_; }

private:
    struct Slot {
        ino_t inode = 0;            // the procfs entry's inode: a reused id gets a new one
        int reads_left = 0;         // full reads still owed to a young process
        std::uint64_t read_at = 0;  // the refresh that last read it in full
    };
    // The kernel's own account of processes: the id it handed out last in this namespace
    // and the number of processes. Both stay put while no process starts or ends.
    struct Census {
        std::uint32_t last_pid = 0;
        nlink_t processes = 0;
        bool operator==(const Census&) const = default;
    };

    bool open_root();
    std::optional<Census> take_census() const;
    bool list_and_merge(const std::optional<Census>& census);
    bool same_program(const ProcessInfo& p) const;
    bool read_process(std::uint32_t pid, ProcessInfo& out) const;
    void clear();

    std::string root_;
    UniqueFd root_fd_;
    UniqueFd loadavg_fd_;  // only on a real procfs: a copied tree has no live counts
    std::optional<Census> listed_census_;
    std::vector<ProcessInfo> table_;
    std::vector<Slot> slots_;  // parallel to table_
    std::uint64_t refreshes_ = 0;
    bool last_listed_ = false;
    std::size_t last_reads_ = 0;
    std::size_t last_probes_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace noctavo::platform
