/*
 * Checks that save_installer writes the given bytes to a private, executable file below $TMPDIR,
 * and that a write which fails part way leaves nothing there. A fixture points TMPDIR at a fresh
 * folder for each test and puts the old value back afterwards. The failing write runs in a forked
 * child that tells by its exit code what it saw, and the parent then looks into the folder.
 */
#include "platform/linux/installer_launch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace noctavo::platform {
namespace {

// A private $TMPDIR for one test.
class SavedInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/noctavo-installer-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const char* old = std::getenv("TMPDIR");
        // Copied because the setenv below may invalidate the pointer from getenv. An unset
        // variable leaves the optional empty, so TearDown can unset it again.
        if (old) old_tmpdir_ = old;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (old_tmpdir_) {
            setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path folder_;
    std::optional<std::string> old_tmpdir_;
};

TEST_F(SavedInstaller, IsAPrivateExecutableWithTheBytesGiven) {
    const std::string bytes = "#!/bin/sh\nexit 0\n";
    auto path = save_installer(bytes);
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(path->starts_with(folder_.string() + "/noctavo-update-")) << *path;
    std::ifstream in(*path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    struct stat file {};
    ASSERT_EQ(stat(path->c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0700u);
    struct stat parent {};
    ASSERT_EQ(stat(std::filesystem::path(*path).parent_path().c_str(), &parent), 0);
    EXPECT_EQ(parent.st_mode & 0777, 0700u);
}

TEST_F(SavedInstaller, AFailedWriteLeavesNothingBehind) {
    // The file size limit makes the write fail part way; it is set in a child so that the
    // limit does not reach the rest of the suite.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process at the limit; ignored, it lets the write fail with
        // an error that save_installer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto path = save_installer(std::string(64 * 1024, 'x'));
        // _exit ends the child without running the test framework's exit code a second time.
        if (path) _exit(1);
        if (path.error().find("could not save the installer: ") != 0) _exit(2);
        if (path.error().find("(os error ") == std::string::npos) _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
}  // namespace noctavo::platform
