#pragma once
// The reference the process sensor is measured against, and the crowd it is measured in.
#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace noctavo::bench {

// A bare scan of /proc: the listing, and with `read_each` every process's executable
// link and command name, as plainly as it can be done. The number of processes listed.
std::size_t bare_scan(bool read_each = true);

// `count` children of this process that only wait, and end with it.
std::vector<pid_t> idle_children(int count);

}  // namespace noctavo::bench
