#pragma once
// A packaged install's half of autostart, through the Windows Runtime: whether the process
// has a package identity, its start-up task "NoctavoStartup" (state, enable request,
// disable) and whether the task launched it. Every call runs on a short-lived thread of its
// own in the multithreaded apartment and waits there until the runtime's asynchronous
// operation has completed, so the caller's thread and apartment are never touched.
// The runtime's failures come back as the program's error texts.
#include <memory>
#include <optional>

#include "core/base/result.h"
#include "core/ports/autostart.h"
#include "platform/windows/winrt_runtime.h"

namespace noctavo::platform {

bool has_package_identity(WinRtRuntime& runtime);

Result<StartupTaskState> startup_task_state(WinRtRuntime& runtime);
// Asks for the task to be enabled and gives the state it has afterwards.
Result<StartupTaskState> request_startup_task_enable(WinRtRuntime& runtime);
Status disable_startup_task(WinRtRuntime& runtime);

// The kind of the current launch's activation; nullopt when the runtime cannot tell.
std::optional<int> launch_activation_kind(WinRtRuntime& runtime);

}  // namespace noctavo::platform
