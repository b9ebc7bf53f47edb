#pragma once
// The process table from a Toolhelp snapshot; executable paths through
// QueryFullProcessImageNameW, read once per process.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

// The full path of a process's executable, when the process lets us ask.
std::optional<std::string> process_image_path(std::uint32_t pid);

class ToolhelpProcessTable final : public ProcessTable {
public:
    void refresh() override;
    const std::vector<ProcessInfo>& processes() const override { return processes_; }
    std::uint64_t generation() const override { return generation_; }

private:
    // What tells a process from a later one with the same id: its name and its parent.
    struct Known {
        std::string name;
        std::uint32_t parent = 0;
        std::optional<std::string> exe_path;
    };
    std::vector<ProcessInfo> processes_;  // in the snapshot's order
    std::unordered_map<std::uint32_t, Known> known_;
    std::uint64_t generation_ = 0;
};

}  // namespace noctavo::platform
