#include "platform/fake/fake_autostart.h"

namespace noctavo::fake {

Result<bool> FakeAutostart::entry_enabled() {
    if (error) return Error{*error};
    return entry;
}

Status FakeAutostart::enable_entry() {
    if (error) return Error{*error};
    ++entry_writes;
    entry = true;
    return {};
}

Status FakeAutostart::disable_entry() {
    if (error) return Error{*error};
    ++entry_writes;
    entry = false;
    return {};
}

Result<StartupTaskState> FakeAutostart::task_state() {
    if (error) return Error{*error};
    return state;
}

Result<StartupTaskState> FakeAutostart::request_task_enable() {
    if (error) return Error{*error};
    ++task_requests;
    state = state_after_request;
    return state;
}

Status FakeAutostart::disable_task() {
    if (error) return Error{*error};
    ++task_requests;
    // Like the platform, the task may report another state later; the core does not read it back.
    state = StartupTaskState::disabled;
    return {};
}

}  // namespace noctavo::fake
