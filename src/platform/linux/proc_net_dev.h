#pragma once
// Network interface totals from procfs's net/dev table, for the interfaces where traffic
// enters or leaves the machine: those backed by a device in sysfs (an Ethernet or Wi-Fi
// card, a USB modem), and PPP links (a dial-up or mobile modem's ppp0, which has no device
// of its own) unless PPPoE carries them over one of those. A VPN's tunnel, a bridge or a
// veth pair carries traffic that also crosses such an interface, and would count it
// twice. A machine with none of these (a container's veth, a bare VPN) counts every
// interface instead.
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

class ProcNetDev final : public NetworkCounters {
public:
    explicit ProcNetDev(std::string proc_root = "/proc", std::string sys_root = "/sys");
    std::vector<InterfaceTotals> read() override;

private:
    bool backed_by_device(const std::string& name) const;
    bool point_to_point_link(const std::string& name) const;
    std::vector<std::string> pppoe_devices() const;

    std::string path_;
    std::string pppoe_path_;
    std::string sys_net_;
    // Whether each interface of the last read counts; asked again only when the set of
    // interfaces changes.
    std::vector<std::string> names_;
    std::vector<bool> counted_;
};

// The interfaces of one net/dev text; malformed lines are left out.
std::vector<InterfaceTotals> parse_net_dev(std::string_view text);

// The interfaces that carry the PPPoE sessions of one net/pppoe text, in its order.
std::vector<std::string> parse_pppoe_devices(std::string_view text);

}  // namespace noctavo::platform
