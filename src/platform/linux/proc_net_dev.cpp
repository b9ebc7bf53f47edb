#include "platform/linux/proc_net_dev.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "handles/fd.h"

namespace noctavo::platform {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads the next unsigned number of `s`, skipping blanks before it.
bool next_number(std::string_view& s, std::uint64_t& value) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{}) return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    return true;
}

// PPP's hardware type in sysfs (ARPHRD_PPP).
constexpr std::string_view kPppType = "512";

// A whole small file of procfs or sysfs.
bool read_small_file(const std::string& path, std::string& text) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

std::vector<std::string> parse_pppoe_devices(std::string_view text) {
    std::vector<std::string> out;
    bool heading = true;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (heading) {  // "Id       Address              Device"
            heading = false;
            continue;
        }
        // "%08X %pM %8s": the session id, the peer's address, the carrying interface.
        const auto last_blank = line.find_last_of(" \t");
        if (line.empty() || last_blank == std::string_view::npos) continue;
        out.emplace_back(line.substr(last_blank + 1));
    }
    return out;
}

std::vector<InterfaceTotals> parse_net_dev(std::string_view text) {
    std::vector<InterfaceTotals> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // "  name: rx_bytes packets errs drop fifo frame compressed multicast tx_bytes ..."
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;  // the two heading lines
        const std::string_view name = trim(line.substr(0, colon));
        std::string_view rest = line.substr(colon + 1);
        std::uint64_t fields[9];
        bool ok = !name.empty();
        for (int i = 0; ok && i < 9; ++i) ok = next_number(rest, fields[i]);
        if (!ok) continue;
        out.push_back({std::string(name), fields[0], fields[8]});
    }
    return out;
}

ProcNetDev::ProcNetDev(std::string proc_root, std::string sys_root)
    : path_(proc_root + "/net/dev"),
      pppoe_path_(proc_root + "/net/pppoe"),
      sys_net_(std::move(sys_root) + "/class/net/") {}

bool ProcNetDev::backed_by_device(const std::string& name) const {
    struct stat st;
    return fstatat(AT_FDCWD, (sys_net_ + name + "/device").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ProcNetDev::point_to_point_link(const std::string& name) const {
    std::string type;
    if (!read_small_file(sys_net_ + name + "/type", type)) return false;
    return trim(std::string_view(type).substr(0, type.find('\n'))) == kPppType;
}

std::vector<std::string> ProcNetDev::pppoe_devices() const {
    std::string text;
    if (!read_small_file(pppoe_path_, text)) return {};
    return parse_pppoe_devices(text);
}

std::vector<InterfaceTotals> ProcNetDev::read() {
    std::vector<InterfaceTotals> all;
    {
        UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) return {};
        std::string text;
        char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buf, sizeof buf);
            if (n < 0) return {};
            if (n == 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        all = parse_net_dev(text);
    }

    const bool same_names =
        all.size() == names_.size() &&
        std::equal(all.begin(), all.end(), names_.begin(),
                   [](const InterfaceTotals& t, const std::string& name) { return t.name == name; });
    if (!same_names) {
        names_.clear();
        counted_.clear();
        std::vector<bool> links;
        for (const InterfaceTotals& t : all) {
            names_.push_back(t.name);
            counted_.push_back(backed_by_device(t.name));
            links.push_back(!counted_.back() && point_to_point_link(t.name));
        }
        // PPP links have no device of their own. One over a serial or USB modem is where
        // traffic leaves the machine; one that PPPoE carries over a device-backed
        // interface moves bytes that interface counts already. The kernel's PPPoE table
        // names the carrying interface but not the link, so a PPPoE session over a counted
        // interface leaves every PPP link out.
        bool carried = false;
        for (const std::string& device : pppoe_devices()) {
            for (std::size_t i = 0; i < names_.size(); ++i) carried |= names_[i] == device && counted_[i];
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (links[i] && !carried) counted_[i] = true;
        }
    }
    if (std::find(counted_.begin(), counted_.end(), true) == counted_.end()) return all;
    std::vector<InterfaceTotals> out;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (counted_[i]) out.push_back(std::move(all[i]));
    return out;
}

}  // namespace noctavo::platform
