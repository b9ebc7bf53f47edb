#pragma once
// A scriptable autostart platform for tests: plain fields say what the platform answers,
// counters record what the core asked. For one thread at a time, like the commands it serves.
#include <optional>
#include <string>

#include "core/ports/autostart.h"

namespace noctavo::fake {

class FakeAutostart final : public AutostartPlatform {
public:
    bool is_packaged = false;
    bool entry = false;
    StartupTaskState state = StartupTaskState::disabled;
    // The state the platform answers an enable request with (the user may refuse).
    StartupTaskState state_after_request = StartupTaskState::enabled;
    std::optional<int> kind;
    // When set, every operation that can fail fails with this text and changes nothing.
    std::optional<std::string> error;

    int entry_writes = 0;
    int task_requests = 0;

    bool packaged() override { return is_packaged; }
    Result<bool> entry_enabled() override;
    Status enable_entry() override;
    Status disable_entry() override;
    Result<StartupTaskState> task_state() override;
    Result<StartupTaskState> request_task_enable() override;
    Status disable_task() override;
    std::optional<int> activation_kind() override { return kind; }
};

}  // namespace noctavo::fake
