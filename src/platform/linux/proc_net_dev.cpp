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

}  // namespace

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
    : path_(std::move(proc_root) + "/net/dev"), sys_net_(std::move(sys_root) + "/class/net/") {}

bool ProcNetDev::backed_by_device(const std::string& name) const {
    struct stat st;
    return fstatat(AT_FDCWD, (sys_net_ + name + "/device").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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
        backed_.clear();
        for (const InterfaceTotals& t : all) {
            names_.push_back(t.name);
            backed_.push_back(backed_by_device(t.name));
        }
    }
    if (std::find(backed_.begin(), backed_.end(), true) == backed_.end()) return all;
    std::vector<InterfaceTotals> out;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (backed_[i]) out.push_back(std::move(all[i]));
    return out;
}

}  // namespace noctavo::platform
