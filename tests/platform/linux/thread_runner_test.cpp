/*
 * Runs a body through run_on_stacked_thread and checks the thread it ran on, then asks for a stack
 * that cannot be had and expects an error text instead.
 */
#include "core/ports/thread_runner.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>

namespace noctavo::platform {
namespace {

TEST(StackedThread, RunsTheBodyOnAThreadWithTheAskedStack) {
    std::size_t stack = 0;
    pthread_t caller = pthread_self();
    bool other_thread = false;
    // The body writes to locals captured by reference that are read right after, so the call must
    // not return before the body ends.
    auto error = run_on_stacked_thread(8 * 1024 * 1024, [&] {
        other_thread = !pthread_equal(caller, pthread_self());
        pthread_attr_t attr;
        // If this query fails, stack stays 0 and the size check below fails.
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
    });
    EXPECT_FALSE(error) << *error;
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(StackedThread, ImpossibleStackIsReportedAndTheBodyDoesNotRun) {
    bool ran = false;
    auto error = run_on_stacked_thread(std::numeric_limits<std::size_t>::max() / 2, [&] { ran = true; });
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("(os error "), std::string::npos) << *error;
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace noctavo::platform
