/*
 * Checks how the configuration is built on a thread of its own and what happens when that fails.
 * The thread runner and the builder are passed in, so a thread that cannot start and a build that
 * throws can both be produced at will. The same failures are then run through
 * obtain_context_or_exit, which turns them into a message and exit code 101.
 */
#include "core/app/context_startup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace noctavo {
namespace {

// Runs the body on an ordinary thread and records the stack size it was asked for.
struct RecordingRunner {
    // A pointer, so that the const call operator can write to it and a copy of the runner still
    // reports to the test. It must be set before the runner is used.
    std::size_t* asked = nullptr;
    std::optional<std::string> operator()(std::size_t stack_size, const std::function<void()>& body) const {
        *asked = stack_size;
        std::thread t(body);
        // The body has finished when the runner returns, so the caller can read the outcome
        // without a lock. An empty result means the thread ran; a text is the reason it could not.
        t.join();
        return std::nullopt;
    }
};

std::optional<std::string> refuse_to_start(std::size_t, const std::function<void()>&) {
    return std::string("Resource temporarily unavailable (os error 11)");
}

AppContext failing_builder(EmbeddedPage) { throw std::runtime_error("broken constant"); }

TEST(ContextStartup, BuildsOnItsOwnThreadWithAnEightMebibyteStack) {
    std::size_t asked = 0;
    EmbeddedPage page;
    page.script_hashes = {"'sha256-a'"};
    ContextOutcome outcome = build_context_on_thread(page, RecordingRunner{&asked});
    // 8 * 1024 * 1024 bytes.
    EXPECT_EQ(asked, 8388608u);
    ASSERT_TRUE(outcome.context);
    EXPECT_EQ(outcome.context->package.version_text, "1.6.0");
    EXPECT_EQ(outcome.context->page.script_hashes, page.script_hashes);
    EXPECT_EQ(outcome.error, "");
}

TEST(ContextStartup, ReportsAThreadThatCannotStart) {
    ContextOutcome outcome = build_context_on_thread({}, refuse_to_start);
    EXPECT_FALSE(outcome.context);
    EXPECT_EQ(outcome.error,
              "Noctavo: could not start the configuration thread: Resource temporarily unavailable (os error 11)");
}

TEST(ContextStartup, ReportsABuildThatThrows) {
    std::size_t asked = 0;
    ContextOutcome outcome = build_context_on_thread({}, RecordingRunner{&asked}, failing_builder);
    EXPECT_FALSE(outcome.context);
    EXPECT_EQ(outcome.error, "Noctavo: could not build the application configuration: broken constant");
}

using ContextStartupDeathTest = ::testing::Test;

TEST_F(ContextStartupDeathTest, FailedBuildEndsTheProcessWithCode101) {
    // This style runs the test program afresh for the child instead of continuing from a fork,
    // which is unreliable once threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::size_t asked = 0;
    EXPECT_EXIT(obtain_context_or_exit({}, RecordingRunner{&asked}, failing_builder), ::testing::ExitedWithCode(101),
                "^Noctavo: could not build the application configuration: broken constant\n$");
}

TEST_F(ContextStartupDeathTest, ThreadThatCannotStartEndsTheProcessWithCode101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(obtain_context_or_exit({}, refuse_to_start), ::testing::ExitedWithCode(101),
                "^Noctavo: could not start the configuration thread: .*\\(os error 11\\)\n$");
}

}  // namespace
}  // namespace noctavo
