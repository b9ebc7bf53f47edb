#pragma once
// Network interface totals from procfs's net/dev table.
#include <string>
#include <string_view>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

class ProcNetDev final : public NetworkCounters {
public:
    explicit ProcNetDev(std::string proc_root = "/proc");
    std::vector<InterfaceTotals> read() override;

private:
    std::string path_;
};

// The interfaces of one net/dev text; malformed lines are left out.
std::vector<InterfaceTotals> parse_net_dev(std::string_view text);

}  // namespace noctavo::platform
