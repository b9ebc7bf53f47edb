#include "platform/linux/desktop_entries.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/rules/catalogues.h"
#include "platform/fake/fake_desktop.h"
#include "support/child_process.h"

namespace noctavo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kXdg = std::string(NOCTAVO_TEST_DATA) + "/platform/linux/fixtures/xdg";

MonitorState monitor_with_folders(std::vector<std::string> data_dirs) {
    fake::FakeClock clock;
    SensorSet sensors;
    sensors.app_folders = std::make_unique<XdgAppFolders>(std::move(data_dirs));
    return monitor_state_new(std::move(sensors), clock);
}

TEST(XdgAppFolders, InstalledApplicationsFromEveryDataFolder) {
    MonitorState m = monitor_with_folders({kXdg + "/home", kXdg + "/local", "/nonexistent", kXdg + "/usr"});
    // The user's launchers replace the system's ones with the same id (a hidden one hides
    // it); launchers that ask not to be shown, that GIO does not accept (missing program,
    // links) or whose names hold a skip word are left out; folders are entered three
    // levels deep; names equal ignoring case are listed once.
    EXPECT_EQ(list_installed_apps(m),
              (std::vector<std::string>{"browser", "Deep Three", "Konsole", "My Editor", "Terminal"}));
}

TEST(XdgAppFolders, RootsAreTheApplicationsFolders) {
    XdgAppFolders folders({"/a", "/b/c"});
    EXPECT_EQ(folders.roots(), (std::vector<std::string>{"/a/applications", "/b/c/applications"}));
}

TEST(XdgAppFolders, LauncherIdsFollowTheirPathBelowTheRoot) {
    XdgAppFolders folders({kXdg + "/usr"});
    const std::string root = kXdg + "/usr/applications";
    const auto entries = folders.list(root, root + "/kde");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "kde-konsole.desktop");
    EXPECT_EQ(entries[0].app_name, "Konsole");
    EXPECT_FALSE(entries[0].hidden);
}

TEST(XdgDataDirs, FromTheEnvironmentWithDefaults) {
    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(xdg_data_dirs_from_environment(),
              (std::vector<std::string>{"/home/u/.local/share", "/usr/local/share", "/usr/share"}));
    setenv("XDG_DATA_HOME", "/data/home", 1);
    setenv("XDG_DATA_DIRS", "/x:relative::/y", 1);
    EXPECT_EQ(xdg_data_dirs_from_environment(), (std::vector<std::string>{"/data/home", "/x", "/y"}));
}

class DesktopAppNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "share/applications");
        fancy_ = fs::canonical(dir_.path()).string() + "/bin/fancy-tool";
        quiet_ = fs::canonical(dir_.path()).string() + "/bin/quiet-tool";
        for (const auto& p : {fancy_, quiet_}) {
            fs::copy_file("/bin/true", p);
            fs::permissions(p, fs::perms::owner_all);
        }
        write("fancy.desktop", "Name=Fancy Tool\nExec=" + fancy_ + " %U\n");
        write("pyapp.desktop", "Name=Py App\nExec=sh /opt/py/app.py\nStartupWMClass=PyApp\n");
        write("shell-thing.desktop", "Name=Shell Thing\nExec=sh\n");
        write("quiet.desktop", "Name=Quiet\nExec=" + quiet_ + "\nNoDisplay=true\n");
    }
    void write(const std::string& file, const std::string& body) {
        std::ofstream(dir_ / ("share/applications/" + file)) << "[Desktop Entry]\nType=Application\n" << body;
    }

    TempDir dir_;
    std::string fancy_, quiet_;
};

TEST_F(DesktopAppNamesTest, NamesByExecutableThenWindowClass) {
    DesktopAppNames names({dir_ / "share"});
    const std::string sh = fs::canonical("/bin/sh").string();
    EXPECT_EQ(names.display_name(fancy_, {}), "Fancy Tool");
    EXPECT_EQ(names.display_name(quiet_, {}), "Quiet");  // not shown in menus, still its name
    // Two launchers of different names run sh: the executable names neither.
    EXPECT_EQ(names.display_name(sh, {}), std::nullopt);
    EXPECT_EQ(names.display_name(sh, {"PyApp"}), "Py App");
    EXPECT_EQ(names.display_name("/somewhere/else", {"FANCY"}), "Fancy Tool");  // by launcher id
    EXPECT_EQ(names.display_name("/somewhere/else", {"Unknown"}), std::nullopt);
}

}  // namespace
}  // namespace noctavo::platform
