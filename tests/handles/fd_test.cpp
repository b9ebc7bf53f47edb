// The POSIX owners: a descriptor or a listing is closed exactly once, by whoever holds
// it last.
#include "handles/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>

namespace noctavo {
namespace {

// The tests keep the raw descriptor number, let its owner go, and ask the kernel whether the
// number is still open; F_GETFD fails on a closed one and changes nothing on an open one. Numbers
// are reused, so each check for closure comes before anything else is opened.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

int open_null() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesItsDescriptorAtTheEnd) {
    int raw = -1;
    {
        const UniqueFd fd(open_null());
        ASSERT_TRUE(fd);
        raw = fd.get();
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, NoneIsFalseAndClosesNothing) {
    UniqueFd none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), -1);
    none.reset();
    EXPECT_FALSE(UniqueFd(-1));
}

TEST(UniqueFd, MovesHandTheDescriptorOverAndAssignmentClosesTheOldOne) {
    UniqueFd first(open_null());
    const int first_raw = first.get();
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), first_raw);
    EXPECT_TRUE(is_open(first_raw));

    UniqueFd third(open_null());
    const int third_raw = third.get();
    second = std::move(third);
    EXPECT_FALSE(is_open(first_raw));
    EXPECT_EQ(second.get(), third_raw);
    EXPECT_TRUE(is_open(third_raw));
}

TEST(UniqueFd, ResetClosesAndReleaseDoesNot) {
    UniqueFd fd(open_null());
    const int first = fd.get();
    // The new descriptor is opened before reset runs, while the old one still holds its number.
    // The two numbers therefore differ, and the check below cannot mistake the new one for the
    // old.
    fd.reset(open_null());
    EXPECT_FALSE(is_open(first));
    const int released = fd.release();
    EXPECT_FALSE(fd);
    EXPECT_TRUE(is_open(released));
    // After release no owner is left, so the test closes the descriptor itself.
    close(released);
}

TEST(UniqueDir, ClosesTheListingAndItsDescriptor) {
    int raw = -1;
    {
        const UniqueDir dir(opendir("/"));
        ASSERT_TRUE(dir);
        raw = dirfd(dir.get());
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

}  // namespace
}  // namespace noctavo
