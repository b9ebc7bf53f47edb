#pragma once
// The two actions that run on a one-shot thread of their own, locking the screen and
// putting the computer to sleep; a failure reaches the user as a notice.
#include "core/app/app_handle.h"
#include "core/base/process.h"

namespace noctavo {

// Lock, then the display off; a failed lock leaves the display on and becomes the
// notice "<lock_failed>: <error>".
void lock_screen_action(const AppHandle& app);
// Suspend; a failure becomes the notice "<sleep_failed>: <error>".
void sleep_action(const AppHandle& app);

}  // namespace noctavo
