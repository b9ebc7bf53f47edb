#pragma once
// The single-instance guard for a launch that finds no session bus. GApplication's guard
// is a name on that bus; without one every launch would become a full instance, all of
// them writing the same files. Then an exclusive lock on a file stands in: the running
// instance holds it until it ends, and the kernel lets it go however it ends.
#include <string>

#include "core/base/result.h"
#include "handles/fd.h"

namespace noctavo::shell {

// What taking the lock gave: the open, locked file, or why there is none.
struct InstanceLock {
    UniqueFd file;                // locked while open
    bool held_elsewhere = false;  // another process holds it
    std::string error;            // why it could not be tried, when not held elsewhere
};

// "<app_id>.lock" in $XDG_RUNTIME_DIR when that names an existing folder by an absolute
// path, else "instance.lock" in the data folder; the data folder's error when it is needed
// and cannot be resolved.
Result<std::string> instance_lock_path(const std::string& app_id, const Result<std::string>& data_dir);

// Opens (creating it and its folder if need be) and locks the file, without waiting.
InstanceLock take_instance_lock(const std::string& path);

// Called before the shell starts. With a reachable session bus GApplication guards, and
// this returns an empty owner. Without one it returns the lock, to be kept until the
// process ends; when another instance holds it, it says so on standard error and ends
// the process with 1 before anything else is read or written. A lock that cannot be set
// up is reported, and the program goes on without the guard.
UniqueFd guard_without_session_bus(const std::string& app_id, const Result<std::string>& data_dir);

}  // namespace noctavo::shell
