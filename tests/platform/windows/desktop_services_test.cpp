#include "platform/windows/desktop_services.h"

#include <gtest/gtest.h>
#include <windows.h>

// The language and the local time zone are asked from the test run itself, which can
// start wine in a given environment (CMakeLists.txt, programs/test_child.cpp).

namespace noctavo::platform {
namespace {

TEST(SystemClock, TheMonotonicClockNeverGoesBackAndTheWallClockIsNow) {
    auto clock = make_system_clock();
    std::uint64_t last = clock->monotonic_ns();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = clock->monotonic_ns();
        ASSERT_GE(now, last);
        last = now;
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const std::uint64_t system_ms = (ticks - 116444736000000000ull) / 10'000;
    EXPECT_NEAR(static_cast<double>(clock->now_ms()), static_cast<double>(system_ms), 1000.0);
}

}  // namespace
}  // namespace noctavo::platform
