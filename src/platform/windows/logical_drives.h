#pragma once
// The volumes of the fixed and removable drives: GetLogicalDrives, GetDriveTypeW and
// GetVolumeInformationW.
#include "core/ports/sensors.h"

namespace noctavo::platform {

class LogicalDrives final : public DiskSource {
public:
    // Drives of other types (network, optical, RAM disks) and drives without a readable
    // volume (a card reader without a card) are left out.
    std::vector<Disk> read() override;
};

}  // namespace noctavo::platform
