#pragma once
// Network interface totals from GetIfTable2.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ports/sensors.h"

namespace noctavo::platform {

// One row of the interface table, as far as the counters go.
struct InterfaceRow {
    std::string name;  // the interface's alias, made unique within the table
    bool loopback = false;
    bool filter = false;  // a filter module's view of another interface
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// Every row of the table; empty when it cannot be read.
std::vector<InterfaceRow> read_interface_rows();

// The rows that carry traffic of their own: loopback interfaces (told by their type,
// whatever their name) and filter modules (which repeat the counters of the interface
// they sit on) are left out.
std::vector<InterfaceTotals> counted_interfaces(const std::vector<InterfaceRow>& rows);

class InterfaceCounters final : public NetworkCounters {
public:
    std::vector<InterfaceTotals> read() override { return counted_interfaces(read_interface_rows()); }
};

}  // namespace noctavo::platform
