#include "platform/windows/execution_state.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace noctavo::platform {
namespace {

// Every call the facility makes: which thread made it and with which state. Each call
// also goes to the real SetThreadExecutionState, so what it answers is the system's.
class CallLog {
public:
    struct Call {
        DWORD thread = 0;
        EXECUTION_STATE state = 0;
        EXECUTION_STATE answer = 0;
    };

    ExecutionStateSetter setter() {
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

TEST(ExecutionState, TheStatesAskedFor) {
    EXPECT_EQ(requested_execution_state(false), 0x80000041u);
    EXPECT_EQ(requested_execution_state(true), 0x80000043u);
}

// Wine keeps one execution state per process rather than per thread, so what shows that
// the state belongs to the facility is that one thread, and no caller's, makes every call.
TEST(ExecutionState, TakesAndReleasesFromAnyThreadAllRunOnOneThreadOfTheFacility) {
    CallLog log;
    auto facility = make_execution_state_keep_awake(log.setter());
    std::vector<DWORD> caller_threads{GetCurrentThreadId()};

    auto first = facility->take(AwakeTexts{}, false);
    ASSERT_TRUE(first) << first.error();
    std::unique_ptr<KeepAwakeHold> from_other_thread;
    std::thread other([&] {
        caller_threads.push_back(GetCurrentThreadId());
        auto taken = facility->take(AwakeTexts{}, true);
        if (taken) from_other_thread = std::move(*taken);
    });
    other.join();
    ASSERT_TRUE(from_other_thread);
    // Taken on one thread, released on another.
    std::thread releaser([&] {
        caller_threads.push_back(GetCurrentThreadId());
        from_other_thread.reset();
    });
    releaser.join();
    first->reset();

    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.thread, calls.front().thread);
        for (const DWORD caller : caller_threads) EXPECT_NE(call.thread, caller);
    }
    EXPECT_EQ(calls[0].state, 0x80000041u);
    EXPECT_EQ(calls[1].state, 0x80000043u);
    // Each release sets back what was in force before its take.
    EXPECT_EQ(calls[2].state, calls[1].answer);
    EXPECT_EQ(calls[3].state, calls[0].answer);
}

TEST(ExecutionState, ReleasingRestoresTheStateThatWasInForce) {
    CallLog log;
    auto facility = make_execution_state_keep_awake(log.setter());
    for (const bool display : {true, false, false}) {
        auto taken = facility->take(AwakeTexts{}, display);
        ASSERT_TRUE(taken) << taken.error();
        taken->reset();
    }

    // Each take finds the restored state in force, not the one the take before asked for.
    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), 6u);
    const EXECUTION_STATE before = calls[0].answer;
    EXPECT_NE(before, 0u);
    for (std::size_t take = 0; take < calls.size(); take += 2) {
        EXPECT_EQ(calls[take].answer, before) << "take " << take / 2;
        EXPECT_EQ(calls[take + 1].state, before) << "release " << take / 2;
    }
}

TEST(ExecutionState, ARefusedStateFailsWithTheSystemsErrorAndHoldsNothing) {
    int calls = 0;
    auto facility = make_execution_state_keep_awake([&](EXECUTION_STATE) -> EXECUTION_STATE {
        ++calls;
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    });
    const auto taken = facility->take(AwakeTexts{}, false);
    ASSERT_FALSE(taken);
    EXPECT_TRUE(taken.error().starts_with("system: ")) << taken.error();
    EXPECT_TRUE(taken.error().ends_with(" (os error 50)")) << taken.error();
    EXPECT_EQ(calls, 1);  // nothing to release
}

}  // namespace
}  // namespace noctavo::platform
