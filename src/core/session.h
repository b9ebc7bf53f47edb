#pragma once
// The session: whether a manual session runs, which automatic rules hold, whether a
// battery rule pauses keeping awake, and the one keep-awake request. The operations
// below are the only code that changes a SessionState; the caller holds the session
// lock around each of them, and they take no other lock. Times are Unix milliseconds
// passed in by the caller, so the operations never read a clock themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keep_awake.h"

namespace noctavo {

// An automatic rule that currently holds; the codes are the order in which the tick
// evaluates the rules.
enum class Reason : std::uint8_t { schedule = 0, app = 1, network = 2, fullscreen = 3, device = 4 };

// Why keeping awake is paused; `none` when nothing pauses it.
enum class Block : std::uint8_t { onBattery = 0, lowBattery = 1, none = 2 };

struct AutoStatus {
    std::vector<Reason> reasons;  // strictly ascending, each at most once
    Block block = Block::none;
    std::optional<std::string> matchedApp;     // the app entry that made the app rule hold
    std::optional<std::string> matchedDevice;  // the configured drive that made the device rule hold

    // Element-by-element reasons, same block, matches both absent or byte-identical.
    bool operator==(const AutoStatus&) const = default;
};

// A copy of the session handed out under the lock and used after it is released.
// `active` says whether the computer is kept awake right now: a manual session paused
// by a block has `manual` true and `active` false.
struct SessionSnapshot {
    bool active = false;
    bool manual = false;
    std::optional<std::uint64_t> untilMs;
    std::optional<std::uint64_t> durationMs;
    bool keepDisplay = true;
    AutoStatus autoStatus;  // `auto` in the JSON form; `auto` is a C++ keyword

    bool operator==(const SessionSnapshot&) const = default;
};

struct SessionState {
    // End time and length of a timed manual session; set and cleared together.
    std::optional<std::uint64_t> untilMs;
    std::optional<std::uint64_t> durationMs;
    AutoStatus autoStatus;                 // as stored by the last tick that changed it
    std::optional<AwakeRequest> request;   // the keep-awake request in force
    bool held = false;                     // true exactly while `request` is present
    bool manual = false;
    bool keepDisplay = true;               // copy of the setting; used whenever the request is taken
    bool warned = false;                   // the warning before the current end time was given
    // Where requests are taken. Without one every take fails with a "system: " text.
    std::shared_ptr<KeepAwakeFacility> facility;
};

}  // namespace noctavo
