#pragma once
// Locking the workstation, turning the display off, and sleep through the system's
// rundll32.exe with "powrprof.dll,SetSuspendState" and "0,1,0".
#include <windows.h>

#include <memory>
#include <string>

#include "core/ports/power_actions.h"

namespace noctavo::platform {

// A process's exit code as the failure text shows it: "exit code: 1", or with bit 31 set
// in lower-case hexadecimal, "exit code: 0xc0000005".
std::string exit_status_text(DWORD code);

// rundll32.exe in the system folder. The full path, so that a file of that name in the
// program's or the current folder is never started instead.
std::wstring system_rundll32_path();

// `rundll32` is the program the sleep action starts; its texts call it "rundll32.exe"
// whatever the path.
std::shared_ptr<PowerActions> make_windows_power_actions(std::wstring rundll32 = system_rundll32_path());

}  // namespace noctavo::platform
