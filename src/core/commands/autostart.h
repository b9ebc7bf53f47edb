#pragma once
// The bodies of the autostart_enabled and set_autostart commands, and the test that tells
// set-up whether the start-up task launched the program (it then starts hidden).
#include "core/base/result.h"
#include "core/ports/autostart.h"

namespace noctavo {

// Whether autostart is on: the start-up task's state when packaged, else the logon entry.
Result<bool> autostart_enabled(AutostartPlatform& platform);

// Switches autostart on or off and gives whether it is on afterwards. For the logon entry
// that is `on` itself, not read back; for the start-up task it is the state the platform
// answered the request with (a refusal is false, not an error).
Result<bool> apply_autostart(AutostartPlatform& platform, bool on);

// True only for a packaged launch whose activation is the start-up task's; every failure
// is false, so a failed query starts the program visible.
bool launched_by_startup_task(AutostartPlatform& platform);

}  // namespace noctavo
