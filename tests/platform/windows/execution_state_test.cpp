#include "platform/windows/execution_state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "execution_state_calls.h"

namespace noctavo::platform {
namespace {

using testing::CallLog;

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
    // The newest ends first and puts back the older one's state; the last sets back what was
    // in force before the first take.
    EXPECT_EQ(calls[2].state, calls[1].answer);
    EXPECT_EQ(calls[3].state, testing::lasting_state(calls[0].answer));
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
    // (What was in force first may hold nothing lasting, as wine's first answer does: what
    // is restored then is ES_CONTINUOUS alone.)
    const auto calls = log.calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_NE(calls[0].answer, 0u);
    const EXECUTION_STATE before = testing::lasting_state(calls[0].answer);
    for (std::size_t take = 0; take < calls.size(); take += 2) {
        EXPECT_EQ(testing::lasting_state(calls[take].answer), before) << "take " << take / 2;
        EXPECT_EQ(calls[take + 1].state, before) << "release " << take / 2;
    }
}

constexpr EXECUTION_STATE kBefore = ES_CONTINUOUS;  // nothing lasting
constexpr EXECUTION_STATE kSystem = 0x80000041;
constexpr EXECUTION_STATE kDisplay = 0x80000043;

// One step on named holds: "take A", "take A display" or "end A"; then the state in force.
struct HoldStep {
    std::string action;
    EXECUTION_STATE in_force;
};

struct HoldOrderCase {
    const char* name;
    std::vector<HoldStep> steps;
};

// Whatever order the holds end in, the newest live one's state is in force, and once the
// last has ended the state from before the first take. Every end runs on a thread of its
// own, as the session's ends come from whichever thread changed it.
TEST(ExecutionState, TheNewestLiveHoldIsInForceWhateverOrderTheHoldsEndIn) {
    const std::vector<HoldOrderCase> cases{
        {"two, ended in the order taken",
         {{"take A", kSystem}, {"take B display", kDisplay}, {"end A", kDisplay}, {"end B", kBefore}}},
        {"two, ended in reverse order",
         {{"take A display", kDisplay}, {"take B", kSystem}, {"end B", kDisplay}, {"end A", kBefore}}},
        {"three, ended in the order taken",
         {{"take A display", kDisplay},
          {"take B", kSystem},
          {"take C display", kDisplay},
          {"end A", kDisplay},
          {"end B", kDisplay},
          {"end C", kBefore}}},
        {"three, the newest first, then the oldest",
         {{"take A", kSystem},
          {"take B display", kDisplay},
          {"take C", kSystem},
          {"end C", kDisplay},
          {"end A", kDisplay},
          {"end B", kBefore}}},
        {"three, the middle one first",
         {{"take A display", kDisplay},
          {"take B", kSystem},
          {"take C display", kDisplay},
          {"end B", kDisplay},
          {"end C", kDisplay},
          {"end A", kBefore}}},
        {"the display switched off and on again, each new hold before the old one ends",
         {{"take A display", kDisplay},
          {"take B", kSystem},
          {"end A", kSystem},
          {"take C display", kDisplay},
          {"end B", kDisplay},
          {"end C", kBefore}}},
        {"a take after every hold ended starts from the state before",
         {{"take A display", kDisplay}, {"end A", kBefore}, {"take B", kSystem}, {"end B", kBefore}}},
    };
    for (const auto& c : cases) {
        for (const EXECUTION_STATE initial : {ES_CONTINUOUS, testing::kWineFirstAnswer}) {
            SCOPED_TRACE(std::string(c.name) + ", the thread's first answer " + testing::hex_state(initial));
            testing::ExecutionStateModel model(initial);
            auto facility = make_execution_state_keep_awake(model.setter());
            std::map<std::string, std::unique_ptr<KeepAwakeHold>> holds;
            for (const HoldStep& step : c.steps) {
                const std::string name = step.action.substr(step.action.find(' ') + 1, 1);
                if (step.action.starts_with("take ")) {
                    auto taken = facility->take(AwakeTexts{}, step.action.ends_with(" display"));
                    ASSERT_TRUE(taken) << step.action << ": " << taken.error();
                    holds[name] = std::move(*taken);
                } else {
                    std::thread([&] { holds.at(name).reset(); }).join();
                }
                EXPECT_EQ(testing::hex_state(model.in_force()), testing::hex_state(step.in_force))
                    << "after " << step.action;
            }
        }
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
