#pragma once
// The two things the program does to the whole computer on the user's behalf: locking
// the screen and putting the computer to sleep. Each call blocks until the system
// answered, so the core runs them on a thread of their own.
#include "core/base/result.h"

namespace noctavo {

class PowerActions {
public:
    virtual ~PowerActions() = default;
    // Locks the user's session. The error text is meant for a person: the reason as the
    // system words it, without protocol names (those go to standard error).
    virtual Status lock_workstation() = 0;
    // Turns the display off after a successful lock. Best effort: the outcome is not
    // looked at.
    virtual void display_off() = 0;
    // Suspends the computer (to RAM, without hibernating).
    virtual Status sleep_computer() = 0;
};

}  // namespace noctavo
