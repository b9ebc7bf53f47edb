// The engine's threads against the real keep-awake backend and a mock systemd-logind:
// whichever thread takes or ends the request, after the last release no inhibitor
// remains.
#include <gtest/gtest.h>

#include "core/app/engine_stress.h"
#include "platform/linux/keep_awake_dbus.h"
#include "support/private_buses.h"

namespace noctavo::platform {
namespace {

using test::Bus;
using test::PrivateBuses;

std::size_t count_idle_blocks(const std::string& listed) {
    std::size_t count = 0;
    for (std::size_t at = listed.find("'sleep:idle'"); at != std::string::npos;
         at = listed.find("'sleep:idle'", at + 1)) {
        ++count;
    }
    return count;
}

std::size_t inhibitor_count(PrivateBuses& buses) {
    return count_idle_blocks(buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager.ListInhibitors"));
}

// Every Inhibit call the mock has answered or is answering, whatever became of it.
std::size_t inhibit_calls(PrivateBuses& buses) {
    return count_idle_blocks(buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.DBus.Mock.GetMethodCalls", {"Inhibit"}));
}

TEST(EngineInhibitors, NoneRemainsAfterTheLastRelease) {
    PrivateBuses buses;
    buses.start_template(Bus::system, "logind", "org.freedesktop.login1");
    // The low-battery block stays off: the tickers switch the battery between 10 % and
    // 90 %, and on a busy machine the commander may run its whole turn while the battery
    // reads 10 %, so that nothing is ever taken.
    Settings settings = test::stress_settings();
    settings.power.batteryFloorEnabled = false;
    test::EngineRig rig(settings, make_dbus_keep_awake());

    test::run_engine_stress(rig, 60);
    // The races ran against the real backend: requests were taken. (Whether one is listed
    // at a given moment is left unchecked: a busy machine may run the whole stress between
    // two looks.)
    EXPECT_GE(inhibit_calls(buses), 1u);

    // A request taken now is listed as soon as the take returns: logind records the
    // inhibitor before it answers.
    {
        auto session = rig.state().session.lock();
        session_clear(*session);
        const auto activated = session_activate(*session, std::nullopt, rig.fakes.clock->now_ms());
        ASSERT_TRUE(activated) << activated.error();
        EXPECT_TRUE(session->held);
    }
    EXPECT_GE(inhibitor_count(buses), 1u);

    {
        auto session = rig.state().session.lock();
        session_clear(*session);
        EXPECT_FALSE(session->held);
    }
    // logind notices a closed descriptor a moment later, and later still on a starved
    // machine (so do the replies of takes that timed out, which GIO drops and closes).
    EXPECT_TRUE(test::wait_until([&] { return inhibitor_count(buses) == 0; }, std::chrono::seconds(30)))
        << inhibitor_count(buses) << " inhibitors remain";
}

}  // namespace
}  // namespace noctavo::platform
