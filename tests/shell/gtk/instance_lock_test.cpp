// The lock that keeps to one instance whatever the session bus: where it lives, who holds it.
#include "shell/gtk/instance_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "core/base/os_error.h"
#include "support/child_process.h"

namespace noctavo::shell {
namespace {

// The one place every launch that shares the data folder finds, whatever else its
// environment says.
TEST(InstanceLock, LivesInTheDataFolder) {
    const Result<std::string> data = std::string("/home/u/.local/share/com.example.app");
    EXPECT_EQ(instance_lock_path(data).value(), "/home/u/.local/share/com.example.app/instance.lock");
    const Result<std::string> none = instance_lock_path(fail("no HOME"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no HOME");
}

// Places where the lock cannot be taken, each with why: nothing there is followed,
// opened for writing or created.
TEST(InstanceLock, APlaceThatIsNotAPlainFileOfTheUsersOwnIsRefused) {
    const test::TempDir dir;
    const struct {
        const char* name;
        std::function<std::string()> make;  // the lock's path
        const char* why;
    } cases[] = {
        {"a folder in its place",
         [&] {
             std::filesystem::create_directories(dir / "folder/instance.lock");
             return dir / "folder/instance.lock";
         },
         "could not open "},
        {"a pipe in its place",
         [&] {
             std::filesystem::create_directories(dir / "pipe");
             mkfifo((dir / "pipe/instance.lock").c_str(), 0600);
             return dir / "pipe/instance.lock";
         },
         "it is not a plain file"},
        {"a file where its folder should be",
         [&] {
             std::ofstream(dir / "file") << "x";
             return dir / "file/instance.lock";
         },
         "it is not a folder"},
        {"a folder others may write to",
         [&] {
             std::filesystem::create_directories(dir / "shared");
             std::filesystem::permissions(dir / "shared", std::filesystem::perms::all);
             return dir / "shared/instance.lock";
         },
         "other users may write to it"},
        {"a lock file others may write to",
         [&] {
             std::filesystem::create_directories(dir / "mine");
             std::ofstream(dir / "mine/instance.lock") << "";
             std::filesystem::permissions(dir / "mine/instance.lock", std::filesystem::perms::all);
             return dir / "mine/instance.lock";
         },
         "other users may write to it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        const InstanceLock lock = take_instance_lock(path);
        EXPECT_FALSE(lock.file);
        EXPECT_FALSE(lock.held_elsewhere);
        EXPECT_NE(lock.error.find(c.why), std::string::npos) << lock.error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "shared/instance.lock")) << "a file was made in a shared folder";
}

TEST(InstanceLock, OneHolderAtATimeUntilItsFileCloses) {
    const test::TempDir dir;
    const std::string path = dir / "folder/app.lock";
    InstanceLock first = take_instance_lock(path);
    ASSERT_TRUE(first.file) << first.error;
    EXPECT_FALSE(first.held_elsewhere);

    // Each open of the file is a holder of its own, as another process's would be.
    const InstanceLock second = take_instance_lock(path);
    EXPECT_FALSE(second.file);
    EXPECT_TRUE(second.held_elsewhere);
    EXPECT_EQ(second.error, "");

    first.file.reset();
    const InstanceLock third = take_instance_lock(path);
    EXPECT_TRUE(third.file) << third.error;
}

// The bus sees an ended instance go before the kernel has let its lock go. A take-over
// that finds the lock still held waits for it; one whose holder runs on gives up.
TEST(InstanceLock, ATakeOverWaitsForTheLockOfAnInstanceThatIsEnding) {
    const test::TempDir dir;
    const Result<std::string> data = dir / "data";
    const std::string path = instance_lock_path(data).value();
    InstanceLock ending = take_instance_lock(path);
    ASSERT_TRUE(ending.file) << ending.error;

    // Every try opens the file: the holder lets go once the take-over has found it held.
    const UniqueFd watch(inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(inotify_add_watch(watch.get(), path.c_str(), IN_OPEN), 0);
    InstanceRole role;
    std::future<bool> taken = std::async(std::launch::async, [&] { return take_over_instance_lock(role, data); });
    pollfd tried{watch.get(), POLLIN, 0};
    ASSERT_EQ(poll(&tried, 1, 10'000), 1) << "the take-over never tried";
    ending.file.reset();
    EXPECT_TRUE(taken.get());
    EXPECT_TRUE(role.first());

    // Held throughout: no take-over.
    InstanceRole another;
    EXPECT_FALSE(take_over_instance_lock(another, data));
    EXPECT_FALSE(another.first());
}

TEST(InstanceLock, NeverFollowsALinkPlantedAtItsPath) {
    const test::TempDir dir;
    const std::string target = dir / "elsewhere";
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), (dir / "app.lock").c_str()), 0);
    const InstanceLock lock = take_instance_lock(dir / "app.lock");
    EXPECT_FALSE(lock.file);
    EXPECT_FALSE(lock.held_elsewhere);
    EXPECT_EQ(lock.error, "could not open " + dir / "app.lock" + ": " + os_error_text(ELOOP));
    EXPECT_EQ(std::filesystem::file_size(target), 4U);
}

}  // namespace
}  // namespace noctavo::shell
