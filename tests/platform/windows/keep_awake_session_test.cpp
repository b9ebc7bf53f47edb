// The session's keep-awake request over the Windows facility. The session takes a new
// request before it ends the old one (a change of "Keep the display on", a take with the
// same flag again, a pause by the battery rule and its end), so the execution state must
// be what the session asked for after every step, and what it was before once the session
// ends: first against the documented model of the system call, then once with the system's
// own call.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/session/session.h"
#include "execution_state_calls.h"
#include "platform/windows/execution_state.h"

namespace noctavo::platform {
namespace {

using noctavo::testing::hex_state;

constexpr EXECUTION_STATE kSystem = 0x80000041;
constexpr EXECUTION_STATE kDisplay = 0x80000043;
constexpr std::uint64_t kNowMs = 1'772'712'000'000;

// Stands for the state in force before the session's first take.
constexpr EXECUTION_STATE kBefore = 0;

// One session operation, then the state in force and the states asked of the system
// during it.
struct SessionStep {
    const char* what;
    std::function<void(SessionState&)> run;
    EXECUTION_STATE in_force;
    std::vector<EXECUTION_STATE> asked;
};

void activate(SessionState& s) { ASSERT_TRUE(session_activate(s, std::nullopt, kNowMs)); }
void display(SessionState& s, bool on) { ASSERT_TRUE(session_set_keep_display(s, on)); }
void automatic(SessionState& s, Block block) {
    AutoStatus status;
    status.reasons = {Reason::schedule};
    status.block = block;
    (void)session_set_auto(s, std::move(status));
}

// Taken with the display on, "Keep the display on" switched off, the session ended.
std::vector<SessionStep> display_switched_off_then_ended() {
    return {
        {"activate with the display on", activate, kDisplay, {kDisplay}},
        {"\"Keep the display on\" switched off", [](SessionState& s) { display(s, false); }, kSystem, {kSystem}},
        {"session ended", [](SessionState& s) { (void)session_deactivate(s); }, kBefore, {kBefore}},
    };
}

struct SessionCase {
    const char* name;
    bool display_at_start;
    std::vector<SessionStep> steps;
};

std::vector<SessionCase> session_cases() {
    return {
        {"the display switched off, then the session ended", true, display_switched_off_then_ended()},
        {"taken again with the same flag, the display switched back on, ended",
         true,
         {
             {"activate with the display on", activate, kDisplay, {kDisplay}},
             {"display off", [](SessionState& s) { display(s, false); }, kSystem, {kSystem}},
             {"taken again, display still off", [](SessionState& s) { display(s, false); }, kSystem, {kSystem}},
             {"display on", [](SessionState& s) { display(s, true); }, kDisplay, {kDisplay}},
             {"session ended", [](SessionState& s) { (void)session_deactivate(s); }, kBefore, {kBefore}},
         }},
        {"an automatic reason, a battery pause and its end, a manual session on top, quit",
         false,
         {
             {"the schedule holds", [](SessionState& s) { automatic(s, Block::none); }, kSystem, {kSystem}},
             {"display on", [](SessionState& s) { display(s, true); }, kDisplay, {kDisplay}},
             {"the battery rule pauses", [](SessionState& s) { automatic(s, Block::lowBattery); }, kBefore, {kBefore}},
             {"the pause ends", [](SessionState& s) { automatic(s, Block::none); }, kDisplay, {kDisplay}},
             {"activate on top", activate, kDisplay, {}},
             {"display off", [](SessionState& s) { display(s, false); }, kSystem, {kSystem}},
             {"quit", session_clear, kBefore, {kBefore}},
         }},
    };
}

// Each step on a thread of its own: the session is changed from whichever thread runs
// the command, the tray or the tick.
void run_on_a_thread(SessionState& session, const std::function<void(SessionState&)>& step) {
    std::thread([&] { step(session); }).join();
}

std::vector<std::string> hex_states(const std::vector<EXECUTION_STATE>& states, EXECUTION_STATE before) {
    std::vector<std::string> out;
    for (const EXECUTION_STATE state : states) out.push_back(hex_state(state == kBefore ? before : state));
    return out;
}

TEST(KeepAwakeSession, EveryStepLeavesInForceWhatTheSessionAskedForAndTheEndWhatWasBefore) {
    for (const SessionCase& c : session_cases()) {
        for (const EXECUTION_STATE initial : {ES_CONTINUOUS, noctavo::testing::kWineFirstAnswer}) {
            SCOPED_TRACE(std::string(c.name) + ", the thread's first answer " + hex_state(initial));
            noctavo::testing::ExecutionStateModel model(initial);
            SessionState session = make_session_state(make_execution_state_keep_awake(model.setter()));
            session.keepDisplay = c.display_at_start;
            const EXECUTION_STATE before = model.in_force();
            for (const SessionStep& step : c.steps) {
                const std::size_t calls_before = model.asked().size();
                run_on_a_thread(session, step.run);
                const std::vector<EXECUTION_STATE> all = model.asked();
                const std::vector<EXECUTION_STATE> asked(all.begin() + static_cast<std::ptrdiff_t>(calls_before),
                                                         all.end());
                EXPECT_EQ(hex_state(model.in_force()), hex_state(step.in_force == kBefore ? before : step.in_force))
                    << "in force after: " << step.what;
                EXPECT_EQ(hex_states(asked, before), hex_states(step.asked, before)) << "asked during: " << step.what;
            }
        }
    }
}

// The system's own call (wine's, here). Its answer to each call is the state in force
// until then, so the state a step left in force is the answer to the next call; after the
// last step one more take through the facility asks for it.
TEST(KeepAwakeSession, WithTheSystemsOwnCallTheDisplayChangeAndTheEndLeaveTheStatesAskedFor) {
    noctavo::testing::CallLog system;
    auto facility = make_execution_state_keep_awake(system.setter());
    SessionState session = make_session_state(facility);
    session.keepDisplay = true;
    const std::vector<SessionStep> steps = display_switched_off_then_ended();
    std::vector<std::size_t> calls_after;  // how many calls had been made when each step was done
    for (const SessionStep& step : steps) {
        run_on_a_thread(session, step.run);
        calls_after.push_back(system.calls().size());
    }
    auto probe = facility->take(AwakeTexts{}, false);
    ASSERT_TRUE(probe) << probe.error();
    probe->reset();

    const auto calls = system.calls();
    ASSERT_FALSE(calls.empty());
    ASSERT_NE(calls.front().answer, 0u);
    const EXECUTION_STATE before = noctavo::testing::lasting_state(calls.front().answer);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_LT(calls_after[i], calls.size());
        const EXECUTION_STATE expected = steps[i].in_force == kBefore ? before : steps[i].in_force;
        EXPECT_EQ(hex_state(calls[calls_after[i]].answer), hex_state(expected)) << "in force after: " << steps[i].what;
    }
    EXPECT_EQ(hex_state(calls.back().state), hex_state(before)) << "the probe's release";
}

}  // namespace
}  // namespace noctavo::platform
