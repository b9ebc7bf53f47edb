// The engine's threads against the real keep-awake backend and a mock systemd-logind:
// whichever thread takes or ends the request, after the last release no inhibitor
// remains.
#include <gtest/gtest.h>

#include "../../core/engine_stress.h"
#include "platform/linux/keep_awake_dbus.h"
#include "support/private_buses.h"

namespace noctavo {
namespace {

using test::Bus;
using test::PrivateBuses;

std::size_t inhibitor_count(PrivateBuses& buses) {
    const std::string listed = buses.call(Bus::system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager.ListInhibitors");
    std::size_t count = 0;
    for (std::size_t at = listed.find("('sleep:idle'"); at != std::string::npos;
         at = listed.find("('sleep:idle'", at + 1)) {
        ++count;
    }
    return count;
}

TEST(EngineInhibitors, NoneRemainsAfterTheLastRelease) {
    PrivateBuses buses;
    buses.start_template(Bus::system, "logind", "org.freedesktop.login1");
    test::EngineRig rig(test::stress_settings(), make_dbus_keep_awake());

    std::atomic<bool> done{false};
    std::size_t most = 0;
    std::thread watcher([&] {
        while (!done) most = std::max(most, inhibitor_count(buses));
    });
    test::run_engine_stress(rig, 60);
    done = true;
    watcher.join();
    // Taken at some point. (logind notices a closed inhibitor descriptor a moment later,
    // so right after a renewal it may still list the old one beside the new.)
    EXPECT_GE(most, 1u);

    bool held = false;
    {
        auto session = rig.state().session.lock();
        held = session->held;
        session_clear(*session);
    }
    EXPECT_TRUE(test::wait_until([&] { return inhibitor_count(buses) == 0; })) << "held before clear: " << held;
}

}  // namespace
}  // namespace noctavo
