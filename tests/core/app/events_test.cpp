/*
 * Sends a notice, an awake state and telemetry through an AppHandle built on a FakeDesktop, then
 * reads back the event names and JSON payloads that the fake sink recorded.
 */
#include "core/app/events.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"

namespace noctavo {
namespace {

TEST(Events, NoticeGoesToStandardErrorAndToThePage) {
    fake::FakeDesktop fakes;
    const AppHandle app(fakes.desktop());
    ::testing::internal::CaptureStderr();
    emit_notice(app, "Could not lock the screen: \"x\"");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Noctavo: Could not lock the screen: \"x\"\n");
    // The payload is itself a JSON string, so it carries outer quotes and its inner ones arrive
    // escaped, while standard error gets the raw text.
    EXPECT_EQ(fakes.events->events(), (std::vector<fake::Event>{{"notice", R"("Could not lock the screen: \"x\"")"}}));
}

TEST(Events, AFailingSinkIsIgnored) {
    fake::FakeDesktop fakes;
    fakes.events->fail_with("no window");
    const AppHandle app(fakes.desktop());
    emit_awake_state(app, SessionSnapshot{});
    emit_telemetry(app, Telemetry{});
    EXPECT_TRUE(fakes.events->events().empty());
}

TEST(Events, PayloadsAreTheCompactRecords) {
    fake::FakeDesktop fakes;
    const AppHandle app(fakes.desktop());
    emit_telemetry(app, Telemetry{10, true, std::uint8_t{80}});
    emit_awake_state(app, SessionSnapshot{});
    const auto events = fakes.events->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (fake::Event{"telemetry", R"({"netBytesPerSec":10,"onAc":true,"batteryPct":80})"}));
    EXPECT_EQ(events[1].name, "awake-state");
    // rfind with position 0 can match only at the very start, so this checks a prefix and leaves
    // the later fields open.
    EXPECT_EQ(events[1].payload.rfind(R"({"active":false,)", 0), 0u);
}

}  // namespace
}  // namespace noctavo
