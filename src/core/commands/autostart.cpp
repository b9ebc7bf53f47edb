#include "core/commands/autostart.h"

namespace noctavo {
namespace {

bool counts_as_on(StartupTaskState state) {
    return state == StartupTaskState::enabled || state == StartupTaskState::enabled_by_policy;
}

}  // namespace

Result<bool> autostart_enabled(AutostartPlatform& platform) {
    if (!platform.packaged()) return platform.entry_enabled();
    auto state = platform.task_state();
    if (!state) return Error{state.error()};
    return counts_as_on(*state);
}

Result<bool> apply_autostart(AutostartPlatform& platform, bool on) {
    if (platform.packaged()) {
        if (!on) {
            if (auto done = platform.disable_task(); !done) return Error{done.error()};
            return false;
        }
        auto state = platform.request_task_enable();
        if (!state) return Error{state.error()};
        return counts_as_on(*state);
    }
    if (auto done = on ? platform.enable_entry() : platform.disable_entry(); !done) return Error{done.error()};
    return on;
}

bool launched_by_startup_task(AutostartPlatform& platform) {
    if (!platform.packaged()) return false;
    const auto kind = platform.activation_kind();
    return kind && *kind == kStartupTaskActivationKind;
}

}  // namespace noctavo
