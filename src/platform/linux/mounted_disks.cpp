/*
 * Turns the kernel's mount table into a list of disks, with mount point, removable flag and label.
 * read() first builds a map from kernel device names to labels, then parses the mount table and
 * resolves each entry to its directory in sysfs. The last part of that directory's path is the key
 * that finds the label. An entry that resolves to no block device is dropped, and nothing but the
 * three root paths is kept between reads.
 */
#include "platform/linux/mounted_disks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>

#include "handles/fd.h"
#include "platform/linux/file_text.h"

namespace noctavo::platform {
namespace {

// Skips leading spaces, cuts one field off `line` and leaves the space after it for the next call
// to skip. An exhausted line gives an empty field, which parse_mountinfo() takes as the end of the
// line.
std::string_view next_field(std::string_view& line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const auto space = line.find(' ');
    const std::string_view field = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space);
    return field;
}

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// The kernel writes space, tab, newline and backslash in paths as \ and three octal digits.
std::string unescape_octal(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape needs three characters after the backslash; a cut-off or non-octal one is
        // copied as it stands. \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const int a = octal_digit(s[i + 1]), b = octal_digit(s[i + 2]), c = octal_digit(s[i + 3]);
            if (a >= 0 && b >= 0 && c >= 0) {
                out.push_back(static_cast<char>(a * 64 + b * 8 + c));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> real_path(const std::string& path) {
    // Given a null buffer, realpath allocates the result, so it has to be freed here. It fails
    // when the path does not exist.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        next_field(line);
        next_field(line);
        const std::string_view dev = next_field(line);
        next_field(line);
        const std::string_view mount_point = next_field(line);
        next_field(line);
        // The number of optional fields varies and may be zero, so the source can only be found by
        // walking to the lone dash.
        std::string_view field;
        do field = next_field(line);
        while (!field.empty() && field != "-");
        // The field is empty here when the line ended before the dash; such a line is left out.
        if (field != "-") continue;
        next_field(line);  // file system type
        const std::string_view source = next_field(line);

        MountEntry entry;
        const auto colon = dev.find(':');
        if (colon == std::string_view::npos || mount_point.empty()) continue;
        if (std::from_chars(dev.data(), dev.data() + colon, entry.major).ec != std::errc{}) continue;
        if (std::from_chars(dev.data() + colon + 1, dev.data() + dev.size(), entry.minor).ec != std::errc{}) continue;
        // Unescaping waits until the line is split: an escaped space decoded earlier would cut the
        // path in two.
        entry.mount_point = unescape_octal(mount_point);
        entry.source = unescape_octal(source);
        out.push_back(std::move(entry));
    }
    return out;
}

std::string unescape_udev(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // \x2f gives 2 * 16 + 15 = 47, a slash. Decoded characters are not scanned again, so a
        // decoded backslash cannot start another escape.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = hex_digit(name[i + 2]), lo = hex_digit(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

MountedDisks::MountedDisks(std::string proc_root, std::string sys_root, std::string dev_root)
    : proc_root_(std::move(proc_root)), sys_root_(std::move(sys_root)), dev_root_(std::move(dev_root)) {}

std::vector<Disk> MountedDisks::read() {
    std::vector<Disk> out;
    const auto text = read_small_file(proc_root_ + "/self/mountinfo");
    if (!text) return out;

    // Labels by kernel device name ("sdb1"), from the links udev keeps.
    std::map<std::string, std::string> labels;
    const std::string by_label = dev_root_ + "/disk/by-label";
    if (UniqueDir dir(opendir(by_label.c_str())); dir) {
        while (const dirent* e = readdir(dir.get())) {
            if (e->d_name[0] == '.') continue;
            // A target such as /dev/sdb1 is cut to sdb1 for the key. If two links lead to one
            // device, the first one read stays.
            if (auto target = real_path(by_label + "/" + e->d_name))
                labels.try_emplace(base_name(*target), unescape_udev(e->d_name));
        }
    }

    for (const MountEntry& m : parse_mountinfo(*text)) {
        // The block device behind the mount, as sysfs knows it.
        std::optional<std::string> device;
        // Device 8:17 is looked up as dev/block/8:17, whose real path ends in the kernel's device
        // name. In the other branch the source's literal /dev gives way to `dev_root_`, so
        // /dev/sda2 contributes /sda2, and links are resolved before the name is taken.
        if (m.major != 0) {
            device = real_path(sys_root_ + "/dev/block/" + std::to_string(m.major) + ":" + std::to_string(m.minor));
        } else if (m.source.starts_with("/dev/")) {
            // File systems on anonymous device numbers (btrfs) name their device as source.
            if (auto node = real_path(dev_root_ + m.source.substr(4)))
                device = real_path(sys_root_ + "/class/block/" + base_name(*node));
        }
        if (!device) continue;  // proc, tmpfs, overlays and the like
        // A partition's directory holds an entry named partition and lies inside its disk's, so a
        // path ending in sdb/sdb1 is cut back to sdb. `st` serves only as the existence test's
        // buffer.
        struct stat st;
        // A partition's removable flag is its disk's.
        const std::string disk_dir =
            stat((*device + "/partition").c_str(), &st) == 0 ? device->substr(0, device->rfind('/')) : *device;
        Disk disk;
        disk.mount_point = m.mount_point;
        // A flag that yields no number counts as 0, not removable.
        disk.removable = read_number(disk_dir + "/removable").value_or(0) == 1;
        if (auto it = labels.find(base_name(*device)); it != labels.end()) disk.label = it->second;
        out.push_back(std::move(disk));
    }
    return out;
}

}  // namespace noctavo::platform
