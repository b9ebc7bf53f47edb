#pragma once
// The single-instance guard that holds whatever the bus. GApplication's guard is a name on
// the session bus, so it only sees instances on the same bus: a launch without a bus, or
// with another one (a private bus GLib starts through X11 when the address is unset),
// would become a second full instance beside the first, both writing the same files and
// both keeping the computer awake. So every first instance also holds an exclusive lock
// on a file, until it ends; the kernel lets it go however it ends.
//
// The lock lives in the data folder, the one thing every launch that would share the
// settings and statistics shares, whatever its environment says of runtime folders or
// buses. A folder (or a file in it) that another user owns or may write is not used: a
// lock there could be held by someone else to keep the user's own launches out.
#include <chrono>
#include <string>

#include "core/base/result.h"
#include "handles/fd.h"

namespace noctavo::shell {

// How long a launch that finds the lock held waits for the instance that holds it to
// take its name on the session bus: that instance may be just starting.
inline constexpr std::chrono::milliseconds kHolderReachableWithin{5000};

// How long a launch whose hand-over failed waits for the lock of the instance that has
// ended: the bus sees an instance go as soon as its connection closes, and the kernel
// lets the lock go when it gets to that file, a moment later (on a busy machine the ending
// process may wait its turn in between).
inline constexpr std::chrono::milliseconds kEndedHolderLetsGoWithin{2000};

// What taking the lock gave: the open, locked file, or why there is none.
struct InstanceLock {
    UniqueFd file;                // locked while open
    bool held_elsewhere = false;  // another process holds it
    std::string error;            // why it could not be taken, when not held elsewhere
};

// "instance.lock" in the data folder; the data folder's error when it cannot be resolved.
Result<std::string> instance_lock_path(const Result<std::string>& data_dir);

// Opens (creating it and its folder if need be) and locks the file, without waiting. A
// folder or file that is not the user's alone, a link, or anything but a plain file is
// an error, and nothing is created in a folder that is not the user's.
InstanceLock take_instance_lock(const std::string& path);

// Waits up to `within` until `app_id` has an owner on this launch's session bus; false
// at once without a bus.
bool wait_until_reachable(const std::string& app_id, std::chrono::milliseconds within);

// What the single-instance guard decided before the shell runs.
struct InstanceRole {
    UniqueFd lock;  // the first instance's, kept until the process ends
    // False: this launch may only hand its command line over (GApplication's run does
    // that); it must not become the running instance.
    bool first() const { return static_cast<bool>(lock); }
};

// After a hand-over failed: takes the lock for `role` when the instance that held it has
// ended meanwhile, waiting up to kEndedHolderLetsGoWithin while it is still held. False
// when it stays held, or cannot be taken.
bool take_over_instance_lock(InstanceRole& role, const Result<std::string>& data_dir);

// Called before the shell runs. The first instance gets the lock. A launch that finds it
// held hands its command line over once the instance that holds it owns `app_id` on this
// launch's session bus, waiting kHolderReachableWithin for that. Otherwise, and when the
// lock cannot be taken at all, it says why in one line on standard error and ends the
// process with 1 before anything else is read or written.
InstanceRole guard_single_instance(const std::string& app_id, const Result<std::string>& data_dir);

}  // namespace noctavo::shell
