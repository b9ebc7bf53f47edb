#pragma once
// The process table read from procfs, refreshed in place: only processes not seen
// before are read, so a steady system costs one directory listing per refresh.
#include <sys/types.h>

#include <cstddef>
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

    // How many processes the last refresh had to read (for tests and benchmarks).
    std::size_t last_read_count() const { return last_reads_; }

private:
    struct Slot {
        ino_t inode = 0;     // the procfs entry's inode: a reused id gets a new one
        int reads_left = 0;  // a young process is read once more, in case it was
                             // caught between fork and exec
    };
    bool read_process(std::uint32_t pid, ProcessInfo& out);

    std::string root_;
    UniqueFd root_fd_;
    std::vector<ProcessInfo> table_;
    std::vector<Slot> slots_;  // parallel to table_
    std::size_t last_reads_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace noctavo::platform
