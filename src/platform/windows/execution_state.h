#pragma once
// The Windows keep-awake facility: the thread execution state, asked for with
// ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED (and ES_DISPLAY_REQUIRED with
// the display flag), and released by setting back the state that was in force before.
//
// The system binds that state to the thread that sets it, while the session takes and
// releases its request from whichever thread changes it. So one thread of the facility's
// own makes every call, and callers wait for its answer; the state then belongs to the
// facility, whichever thread asked.
//
// That one state serves every hold, and the session takes a new hold before it ends the
// old one, so holds may end in any order: while any is alive the state in force is the
// one the newest live hold asked for, and when the last ends the state goes back to the
// one in force before the first of them was taken.
#include <windows.h>

#include <functional>
#include <memory>

#include "core/ports/keep_awake.h"

namespace noctavo::platform {

// The state asked for: 0x80000041 without the display, 0x80000043 with it.
EXECUTION_STATE requested_execution_state(bool display);

// The call that sets the state (SetThreadExecutionState); tests watch it.
using ExecutionStateSetter = std::function<EXECUTION_STATE(EXECUTION_STATE)>;

// The thread starts with the first take and ends when the facility and every hold it gave
// are gone.
std::shared_ptr<KeepAwakeFacility> make_execution_state_keep_awake(
    ExecutionStateSetter setter = SetThreadExecutionState);

}  // namespace noctavo::platform
