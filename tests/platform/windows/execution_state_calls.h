#pragma once
// The execution-state calls that the keep-awake facility's tests watch.
//
// ExecutionStateModel is SetThreadExecutionState as Microsoft documents it: every thread
// has one execution state; a call with ES_CONTINUOUS replaces the calling thread's state,
// a call without it only resets the idle timers and leaves the lasting state as it was,
// and either answers the state the thread had before. What keeps the computer awake is
// what any thread's lasting state asks for, so the state in force is the union of them
// all: a call that lands on another thread than the one holding the request shows there.
//
// What a thread's first call answers is the model's `initial` state: ES_CONTINUOUS alone
// (nothing lasting), or a state without ES_CONTINUOUS, as wine answers
// (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT), which holds nothing
// lasting either.
//
// CallLog passes every call on to the system's own SetThreadExecutionState and notes it.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/execution_state.h"

namespace noctavo::testing {

// A state as the documentation writes it, "0x80000043", for readable failures.
inline std::string hex_state(EXECUTION_STATE state) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(state));
    return text;
}

// The lasting state that a call's answer stands for: the answer itself when it has
// ES_CONTINUOUS, else ES_CONTINUOUS alone, since a state without it holds nothing lasting.
inline EXECUTION_STATE lasting_state(EXECUTION_STATE answer) {
    return (answer & ES_CONTINUOUS) != 0 ? answer : ES_CONTINUOUS;
}

// What wine answers to the first call: a state without ES_CONTINUOUS.
inline constexpr EXECUTION_STATE kWineFirstAnswer = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT;

class ExecutionStateModel {
public:
    explicit ExecutionStateModel(EXECUTION_STATE initial = ES_CONTINUOUS) : initial_(initial) {}

    platform::ExecutionStateSetter setter() {
        return [this](EXECUTION_STATE state) {
            std::lock_guard lock(mutex_);
            const auto entry = threads_.try_emplace(GetCurrentThreadId(), initial_).first;
            const EXECUTION_STATE before = entry->second;
            if ((state & ES_CONTINUOUS) != 0) entry->second = state;
            asked_.push_back(state);
            return before;
        };
    }

    // ES_CONTINUOUS with every flag that some thread's lasting state asks for.
    EXECUTION_STATE in_force() const {
        std::lock_guard lock(mutex_);
        EXECUTION_STATE all = ES_CONTINUOUS;
        for (const auto& [thread, state] : threads_) {
            if ((state & ES_CONTINUOUS) != 0) all |= state;
        }
        return all;
    }

    // Every state asked for, in order.
    std::vector<EXECUTION_STATE> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    const EXECUTION_STATE initial_;
    mutable std::mutex mutex_;
    std::map<DWORD, EXECUTION_STATE> threads_;
    std::vector<EXECUTION_STATE> asked_;
};

// Every call the facility makes: which thread made it and with which state. Each call
// also goes to the real SetThreadExecutionState, so what it answers is the system's.
class CallLog {
public:
    struct Call {
        DWORD thread = 0;
        EXECUTION_STATE state = 0;
        EXECUTION_STATE answer = 0;
    };

    platform::ExecutionStateSetter setter() {
        return [this](EXECUTION_STATE state) {
            const EXECUTION_STATE answer = SetThreadExecutionState(state);
            std::lock_guard lock(mutex_);
            calls_.push_back({GetCurrentThreadId(), state, answer});
            return answer;
        };
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace noctavo::testing
