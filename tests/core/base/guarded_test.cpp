/*
 * Covers the two ways to reach a Guarded value: with(), which runs a function on it under the
 * mutex, and lock(), which returns a holder that is dereferenced like a pointer. The first tests
 * check what with() hands back for plain, Result, move-only, void and reference returns. The last
 * one mixes both ways across threads to show that they share one mutex.
 */
#include "core/base/guarded.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/base/result.h"

namespace noctavo {
namespace {

TEST(GuardedWith, ReturnsWhatTheFunctionReturns) {
    Guarded<std::vector<int>> numbers(std::vector<int>{1, 2, 3});
    EXPECT_EQ(numbers.with([](std::vector<int>& v) { return v.size(); }), 3u);

    // A Result travels out unchanged, failure included.
    Guarded<int> value(7);
    // The spelled-out return type turns the int into a Result inside the lambda: 7 * 2 = 14.
    const Result<int> ok = value.with([](int& v) -> Result<int> { return v * 2; });
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 14);
    const Result<int> failed = value.with([](int&) -> Result<int> { return fail("no"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no");

    // A move-only result works too.
    auto owned = value.with([](int& v) { return std::make_unique<int>(v); });
    ASSERT_NE(owned, nullptr);
    // Still 7, because the doubling above returned a new number and never assigned to v.
    EXPECT_EQ(*owned, 7);
}

TEST(GuardedWith, VoidFunctionsChangeTheValueInPlace) {
    Guarded<std::string> text(std::string("a"));
    // decltype does not run the call, so only the next line appends and the text ends as "ab", not
    // "abb".
    static_assert(std::is_void_v<decltype(text.with([](std::string& s) { s += "b"; }))>);
    text.with([](std::string& s) { s += "b"; });
    EXPECT_EQ(*text.lock(), "ab");
}

TEST(GuardedWith, AReferenceResultIsACopyTakenUnderTheLock) {
    Guarded<std::string> text(std::string("kept"));
    auto copy = text.with([](std::string& s) -> std::string& { return s; });
    static_assert(std::is_same_v<decltype(copy), std::string>);
    copy += " changed";
    EXPECT_EQ(*text.lock(), "kept");
}

// Each side reads, yields and writes back: without the mutex around fn, increments
// would be lost (and the thread sanitizer would report the race).
TEST(GuardedWith, HoldsTheMutexForTheWholeCall) {
    constexpr int kRounds = 2000;
    Guarded<int> counter(0);
    auto add_with = [&] {
        for (int i = 0; i < kRounds; ++i) {
            counter.with([](int& v) {
                const int seen = v;
                std::this_thread::yield();
                v = seen + 1;
            });
        }
    };
    auto add_locked = [&] {
        for (int i = 0; i < kRounds; ++i) {
            // The holder lives until the end of the loop body, so the mutex covers both the read
            // and the write and is released between rounds.
            auto locked = counter.lock();
            const int seen = *locked;
            std::this_thread::yield();
            *locked = seen + 1;
        }
    };
    std::thread first(add_with);
    std::thread second(add_with);
    std::thread third(add_locked);
    first.join();
    second.join();
    third.join();
    // Three threads of 2000 rounds make 6000. The joins come first, so all increments are in
    // before this read.
    EXPECT_EQ(counter.with([](int& v) { return v; }), 3 * kRounds);
}

}  // namespace
}  // namespace noctavo
