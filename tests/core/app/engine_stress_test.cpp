// Run under ThreadSanitizer by `make test`: no race, no deadlock, and no request left
// behind.
#include <gtest/gtest.h>

#include "core/app/engine_stress.h"

namespace noctavo {
namespace {

TEST(EngineStress, TwoTickersAndACommandThreadNeitherRaceNorDeadlock) {
    test::EngineRig rig(test::stress_settings());
    constexpr int kRounds = 300;
    test::run_engine_stress(rig, kRounds);

    EXPECT_GE(rig.count("telemetry"), 2u * kRounds);
    {
        auto session = rig.state().session.lock();
        EXPECT_EQ(session->held, session->request.has_value());
        EXPECT_EQ(rig.keep_awake->in_force(), session->held ? 1 : 0);
        session_clear(*session);
    }
    EXPECT_EQ(rig.keep_awake->in_force(), 0);
    EXPECT_EQ(rig.keep_awake->takes(), rig.keep_awake->releases());
}

}  // namespace
}  // namespace noctavo
