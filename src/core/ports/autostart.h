#pragma once
// Starting the program with the user's session. An ordinary install keeps a per-user logon
// start entry that runs the program with "--hidden"; a packaged install (one the system
// runs in a package sandbox) has its package's start-up task instead. Pure C++; each
// platform implements AutostartPlatform in its own folder.
#include <optional>
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

inline constexpr std::string_view kStartupTaskId = "NoctavoStartup";
inline constexpr std::string_view kHiddenArgument = "--hidden";
// The activation kind a launch by the start-up task reports.
inline constexpr int kStartupTaskActivationKind = 1020;

// The start-up task's states as the platform reports them.
enum class StartupTaskState {
    disabled = 0,
    disabled_by_user = 1,
    enabled = 2,
    disabled_by_policy = 3,
    enabled_by_policy = 4,
};

class AutostartPlatform {
public:
    virtual ~AutostartPlatform() = default;

    // Computed on each call, never stored.
    virtual bool packaged() = 0;

    // The ordinary install's logon start entry. Errors are texts for the page.
    virtual Result<bool> entry_enabled() = 0;
    virtual Status enable_entry() = 0;
    virtual Status disable_entry() = 0;

    // The packaged install's start-up task "NoctavoStartup". Each call waits on the calling
    // thread until the platform has answered.
    virtual Result<StartupTaskState> task_state() = 0;
    // Asks for the task to be enabled (the user or a policy may refuse) and gives the new state.
    virtual Result<StartupTaskState> request_task_enable() = 0;
    virtual Status disable_task() = 0;

    // The kind of activation of the current launch, when the platform can tell.
    virtual std::optional<int> activation_kind() = 0;
};

}  // namespace noctavo
