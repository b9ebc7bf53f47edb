#pragma once
// Mounted volumes: the mount table from procfs, whether each block device is removable
// from sysfs, and volume labels from udev's by-label links.
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mount_point;
    std::string source;
};

// The mounts of one mountinfo text, with the octal escapes of paths undone.
std::vector<MountEntry> parse_mountinfo(std::string_view text);
// Undoes udev's \xHH escapes of a link name ("My\x20Disk" is "My Disk").
std::string unescape_udev(std::string_view name);

class MountedDisks final : public DiskSource {
public:
    MountedDisks(std::string proc_root = "/proc", std::string sys_root = "/sys", std::string dev_root = "/dev");
    // Every mount backed by a block device, in the mount table's order.
    std::vector<Disk> read() override;

private:
    std::string proc_root_, sys_root_, dev_root_;
};

}  // namespace noctavo::platform
