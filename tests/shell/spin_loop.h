#pragma once
// Drives the default GLib main context from a test, always with a hard time limit, so a
// missing event fails the test instead of hanging it.
#include <glib.h>

#include <chrono>

namespace noctavo::test {

inline bool spin_until(const auto& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, false)) g_usleep(2000);
    }
    return true;
}

inline void spin_for(std::chrono::milliseconds duration) {
    spin_until([] { return false; }, duration);
}

}  // namespace noctavo::test
