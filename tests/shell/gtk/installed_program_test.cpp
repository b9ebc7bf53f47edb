// The program as `make install` leaves it: CMake's install rules run into a private
// DESTDIR, the installed layout is what a desktop expects (the program on the PATH's
// folder, its helper programs off it, the desktop entry and icons), and the installed
// program, started from there on a private desktop, finds its helpers: its window shows
// the page from the installed page process, and its update check runs the installed
// update process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/local_update_source.h"
#include "support/private_buses.h"
#include "support/x_server.h"

namespace noctavo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
const std::string kPrefix = NOCTAVO_INSTALL_PREFIX;
const std::string kProgram = kPrefix + "/" NOCTAVO_INSTALL_BINDIR "/noctavo";
const std::string kHelpers = kPrefix + "/" NOCTAVO_INSTALL_HELPERDIR;
const std::string kData = kPrefix + "/" NOCTAVO_INSTALL_DATADIR;

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file a running process was started from; empty once it has gone.
std::string executable_of(pid_t pid) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : exe.string();
}

// The children of `parent` that run `program`.
bool runs_child(pid_t parent, const std::string& program) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string status = read(entry.path() / "status");
        const auto at = status.find("\nPPid:\t");
        if (at == std::string::npos || std::stoi(status.substr(at + 7)) != parent) continue;
        if (executable_of(std::stoi(name)) == program) return true;
    }
    return false;
}

class InstalledProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("NO_AT_BRIDGE", "1", 1);
        buses_ = new PrivateBuses();
        x_ = new XServer(true);
        start_desktop_services(*buses_);
    }
    static void TearDownTestSuite() {
        delete x_;
        delete buses_;
    }

    // CMake's install rules for the build this test belongs to, into `destdir`; what they
    // printed on failure.
    static std::optional<std::string> install_into(const std::string& destdir, const std::string& log) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) return "cannot open " + log;
        ChildProcess install =
            ChildProcess::spawn({NOCTAVO_CMAKE, "--install", NOCTAVO_BINARY_DIR}, {"DESTDIR=" + destdir}, out, out);
        close(out);
        const auto status = install.wait_exit(120s);
        if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return std::nullopt;
        return "cmake --install failed: " + read(log);
    }

    // Every file and link under `root`, as paths relative to it.
    static std::set<std::string> files_under(const std::string& root) {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_directory()) found.insert(fs::relative(entry.path(), root).string());
        }
        return found;
    }

    static bool executable(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH) != 0;
    }

    TempDir destdir_, home_;
    static PrivateBuses* buses_;
    static XServer* x_;
};

PrivateBuses* InstalledProgram::buses_ = nullptr;
XServer* InstalledProgram::x_ = nullptr;

TEST_F(InstalledProgram, LaysOutTheProgramItsHelpersEntryAndIconsAndStartsFromThere) {
    const auto failed = install_into(destdir_.path(), home_ / "install.log");
    ASSERT_FALSE(failed) << *failed;
    const std::string root = destdir_.path() + kPrefix;

    // Only the program goes where programs are looked for; the helpers have a folder of
    // their own, and nothing else is installed.
    std::set<std::string> expected = {
        NOCTAVO_INSTALL_BINDIR "/noctavo",
        NOCTAVO_INSTALL_HELPERDIR "/noctavo-page",
        NOCTAVO_INSTALL_HELPERDIR "/noctavo-update",
        NOCTAVO_INSTALL_DATADIR "/applications/com.quoxalabs.noctavo.desktop",
    };
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
        expected.insert(std::string(NOCTAVO_INSTALL_DATADIR "/icons/hicolor/") + size +
                        "/apps/com.quoxalabs.noctavo.png");
    }
    EXPECT_EQ(files_under(root), expected);
    for (const std::string& program : {kProgram, kHelpers + "/noctavo-page", kHelpers + "/noctavo-update"}) {
        EXPECT_TRUE(executable(destdir_.path() + program)) << program;
    }
    // The menu entry starts the installed program by its final path (without DESTDIR),
    // so that a prefix off the PATH works too.
    const std::string entry = read(destdir_.path() + kData + "/applications/com.quoxalabs.noctavo.desktop");
    EXPECT_NE(entry.find("\nExec=" + kProgram + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=com.quoxalabs.noctavo\n"), std::string::npos) << entry;

    // Started from where it was installed, with the window: the page comes from the
    // installed page process, and the page's first update check runs the installed
    // update process, which asks the test's local server.
    const std::string installed = destdir_.path() + kProgram;
    fs::create_directories(home_ / "runtime");
    fs::permissions(home_ / "runtime", fs::perms::owner_all);
    const std::string log = home_ / "noctavo.log";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const LocalUpdateSource updates;
    std::vector<std::string> env{"HOME=" + home_.path(),
                                 "XDG_DATA_HOME=" + home_ / "data",
                                 "XDG_CONFIG_HOME=" + home_ / "config",
                                 "XDG_CACHE_HOME=" + home_ / "cache",
                                 "XDG_RUNTIME_DIR=" + home_ / "runtime",
                                 "LANG=C.UTF-8",
                                 "LANGUAGE=en",
                                 "LC_ALL=",
                                 "G_MESSAGES_DEBUG=Noctavo"};
    env.insert(env.end(), updates.environment().begin(), updates.environment().end());
    ChildProcess program = ChildProcess::spawn({installed}, env, out, out);
    close(out);
    const auto said = [&log](const std::string& mark) { return read(log).find(mark) != std::string::npos; };

    // A page process that cannot be started is said at once: no need to wait any longer.
    ASSERT_TRUE(wait_until([&] { return said("page mounted") || said("could not start the page's process"); }, 60s))
        << read(log);
    ASSERT_TRUE(said("page mounted")) << read(log);
    EXPECT_TRUE(runs_child(program.pid(), destdir_.path() + kHelpers + "/noctavo-page"))
        << "no page process from " << kHelpers;
    int found = 1;
    EXPECT_TRUE(wait_until(
        [&] {
            run_and_capture({"xdotool", "search", "--onlyvisible", "--name", "^Noctavo$"}, &found);
            return found == 0;
        },
        20s))
        << "the window is not on the screen";
    EXPECT_TRUE(wait_until([&] { return said("update process ended") || said("the update could not start"); }, 90s))
        << read(log);
    EXPECT_TRUE(said("update process ended")) << read(log);
    EXPECT_FALSE(said("the update could not start")) << read(log);
    EXPECT_EQ(updates.checks(), 1) << read(log);

    // Ended as a session's end ends it: through its quit steps, with its statistics.
    const int status = program.stop(SIGTERM, 15s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << read(log);
    EXPECT_TRUE(fs::exists(home_ / "data/com.quoxalabs.noctavo/stats.json"));
}

}  // namespace
}  // namespace noctavo::test
