/*
 * Checks the lists of names offered to the user: running applications, installed applications and
 * volumes. Fake sensors stand in for the system; a test fills them, calls a list function on the
 * MonitorState that owns them, and compares the names it gets. Running applications are found by
 * joining windows to processes through the process id and then looking up a display name, which
 * the monitor remembers. Installed applications come from walking launcher folders, volumes from
 * the disk table.
 */
#include "core/rules/catalogues.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_sensors.h"

namespace noctavo {
namespace {

// Member order matters, as initialisers run in the order of declaration: the pointers are copied
// out of fakes before its set is moved into monitor. Through these pointers a test can still
// change what a sensor reports once monitor holds the set.
struct Fixture {
    fake::FakeClock clock;
    fake::FakeSensors fakes = fake::make_fake_sensors();
    fake::FakeProcessTable* processes = fakes.processes;
    fake::FakeWindows* windows = fakes.windows;
    fake::FakeAppNames* names = fakes.app_names;
    fake::FakeDisks* disks = fakes.disks;
    fake::FakeAppFolders* folders = fakes.app_folders;
    MonitorState monitor = monitor_state_new(std::move(fakes.set), clock);

    // Refreshes the process table first, so that the list is built from what the test last put
    // into next.
    std::vector<AppEntry> running() {
        monitor.processes->refresh();
        return list_running_apps(monitor);
    }
};

TEST(CollectProcessNames, NormalisesAndCollapses) {
    Fixture f;
    // The first two names become the same "chrome" and collapse into one. The byte 0xFF is not
    // valid UTF-8 and turns into the replacement character, EF BF BD.
    f.processes->next = {{1, "  Chrome.EXE ", "/opt/chrome"},
                         {2, "chrome", std::nullopt},
                         {3, "a.exe.exe", std::nullopt},
                         {4, "OBS64", std::nullopt},
                         {5, "bad\xff", std::nullopt}};
    f.monitor.processes->refresh();
    EXPECT_EQ(collect_process_names(f.monitor),
              (std::unordered_set<std::string>{"chrome", "a.exe", "obs64", "bad\xEF\xBF\xBD"}));
}

TEST(ListRunningApps, TwoProcessesOfOneExecutableGiveOneEntry) {
    Fixture f;
    f.processes->next = {{10, "code", "/usr/share/code/code"}, {11, "code", "/usr/share/code/code"}};
    f.windows->windows = {{10, "Code"}, {11, "Code"}};
    f.names->names["/usr/share/code/code"] = "Visual Studio Code";
    EXPECT_EQ(f.running(), (std::vector<AppEntry>{{"Visual Studio Code", "code"}}));
    EXPECT_EQ(f.names->asked.size(), 1u);  // the name is looked up once per executable
}

TEST(ListRunningApps, OnlyProcessesWithCountedWindowsAndAKnownExecutable) {
    Fixture f;
    f.processes->next = {{1, "shell", "/bin/shell"}, {2, "viewer", "/usr/bin/viewer"}, {3, "daemon", std::nullopt}};
    // Process 1 has no window, process 3 has one but no known executable, and the ids 0 and 99
    // belong to no process in the table. That leaves process 2.
    f.windows->windows = {{2, ""}, {3, ""}, {0, ""}, {99, ""}};
    EXPECT_EQ(f.running(), (std::vector<AppEntry>{{"viewer", "viewer"}}));
}

TEST(ListRunningApps, FallsBackToTheFileStem) {
    Fixture f;
    // The shown name is the file name without its last extension, while the second field comes
    // from the process name. A leading dot starts no extension, so ".hidden" stays whole, and it
    // sorts before "tool" because the dot is the smaller byte.
    f.processes->next = {{1, "Tool.EXE", "/opt/tool/Tool.bin.x"}, {2, "rc", "/home/u/.hidden"}};
    f.windows->windows = {{1, ""}, {2, ""}};
    EXPECT_EQ(f.running(), (std::vector<AppEntry>{{".hidden", "rc"}, {"Tool.bin", "tool"}}));
}

TEST(ListRunningApps, NamesFromWindowClassesAndTrimmed) {
    Fixture f;
    f.processes->next = {{1, "python3", "/usr/bin/python3"}};
    f.windows->windows = {{1, "Meld"}};
    // No name is set for the Python executable itself, so the class of the window supplies it.
    // This tells apart programs that share one interpreter.
    f.names->by_class["Meld"] = "  Meld  ";
    EXPECT_EQ(f.running(), (std::vector<AppEntry>{{"Meld", "python3"}}));
}

TEST(ListRunningApps, BlankDisplayNameFallsBackToStem) {
    Fixture f;
    f.processes->next = {{1, "x", "/usr/bin/xapp"}};
    f.windows->windows = {{1, ""}};
    // A name of nothing but white space is trimmed to empty and then counts as no name at all.
    f.names->names["/usr/bin/xapp"] = " \t ";
    EXPECT_EQ(f.running(), (std::vector<AppEntry>{{"xapp", "x"}}));
}

TEST(ListRunningApps, SortedIgnoringCaseAndDeduplicatedByName) {
    Fixture f;
    f.processes->next = {{1, "b", "/p/b"}, {2, "a", "/p/a"}, {3, "c", "/p/c"}, {4, "d", "/p/d"}};
    f.windows->windows = {{1, ""}, {2, ""}, {3, ""}, {4, ""}};
    // Processes 1 and 3 get names equal but for case; the entry of process 1 stays, as it comes
    // first in the table.
    f.names->names = {{"/p/a", "zeta"}, {"/p/b", "Alpha"}, {"/p/c", "ALPHA"}, {"/p/d", "beta"}};
    // Equal names ignoring ASCII case: the first in table order stays, with its process.
    EXPECT_EQ(f.running(), (std::vector<AppEntry>{{"Alpha", "b"}, {"beta", "d"}, {"zeta", "a"}}));
}

TEST(ListRunningApps, DisplayNamesAreRememberedForGood) {
    Fixture f;
    f.processes->next = {{1, "app", "/opt/app"}};
    f.windows->windows = {{1, ""}};
    f.names->names["/opt/app"] = "First";
    EXPECT_EQ(f.running().front().name, "First");
    f.names->names["/opt/app"] = "Second";
    // The program comes back under a new process id but the same path. The remembered name belongs
    // to the path, so the new name is neither asked for nor shown.
    f.processes->next = {{7, "app", "/opt/app"}};
    f.windows->windows = {{7, ""}};
    EXPECT_EQ(f.running().front().name, "First");
    EXPECT_EQ(f.names->asked.size(), 1u);
    EXPECT_EQ(f.monitor.display_names.size(), 1u);
}

TEST(ListRunningApps, WithoutWindowsTheTableIsNotNamed) {
    Fixture f;
    f.processes->next = {{1, "app", "/opt/app"}};
    EXPECT_TRUE(f.running().empty());
    // Name lookups are made for processes with windows, so a windowless one costs none.
    EXPECT_TRUE(f.names->asked.empty());
}

TEST(FileStem, Table) {
    EXPECT_EQ(file_stem("/usr/bin/app"), "app");
    EXPECT_EQ(file_stem("/opt/x/App.exe"), "App");
    // Just the last extension goes. The cases below add that a trailing slash is ignored and that
    // a path ending in the root or in ".." has no stem.
    EXPECT_EQ(file_stem("/a/b.tar.gz"), "b.tar");
    EXPECT_EQ(file_stem("/home/.profile"), ".profile");
    EXPECT_EQ(file_stem("/a/b."), "b");
    EXPECT_EQ(file_stem("/a/dir/"), "dir");
    EXPECT_EQ(file_stem("/"), std::nullopt);
    EXPECT_EQ(file_stem("/a/.."), std::nullopt);
}

// The file name doubles as the id, which is what decides whether a launcher in an earlier root
// replaces a later one.
AppFolderEntry launcher(const std::string& file, const std::string& name, bool hidden = false) {
    AppFolderEntry e;
    e.name = file;
    e.id = file;
    e.app_name = name;
    e.hidden = hidden;
    return e;
}
AppFolderEntry folder(const std::string& name) {
    AppFolderEntry e;
    e.name = name;
    e.is_folder = true;
    return e;
}
// Has neither an id nor an application name, so it stands for a file that is no launcher.
AppFolderEntry other_file(const std::string& name) {
    AppFolderEntry e;
    e.name = name;
    return e;
}

TEST(ListInstalledApps, SkipWordsAreSubstringsInAnyCase) {
    Fixture f;
    f.folders->root_list = {"/r"};
    // "Helpdesk Client" is left out although "help" is merely part of a word, and "WEBSITE" and
    // "README" although they are in capitals.
    f.folders->folders["/r"] = {
        launcher("1", "Help Center"),     launcher("2", "WEBSITE"),       launcher("3", "Uninstall Foo"),
        launcher("4", "Helpdesk Client"), launcher("5", "Desinstalar X"), launcher("6", "README"),
        launcher("7", "Ayuda"),           launcher("8", "Editor"),        other_file("notes.txt")};
    EXPECT_EQ(list_installed_apps(f.monitor), std::vector<std::string>{"Editor"});
}

TEST(ListInstalledApps, FoldersAreEnteredThreeLevelsDeep) {
    Fixture f;
    f.folders->root_list = {"/r"};
    // The root itself is level zero: a, b and c are levels one to three and are entered, d would
    // be the fourth.
    f.folders->folders["/r"] = {folder("a"), launcher("top", "Top")};
    f.folders->folders["/r/a"] = {folder("b"), launcher("l1", "Level One")};
    f.folders->folders["/r/a/b"] = {folder("c")};
    f.folders->folders["/r/a/b/c"] = {launcher("l3", "Level Three"), folder("d")};
    f.folders->folders["/r/a/b/c/d"] = {launcher("l4", "Level Four")};
    EXPECT_EQ(list_installed_apps(f.monitor), (std::vector<std::string>{"Level One", "Level Three", "Top"}));
    // Shows that the fourth level was not even listed, rather than read and filtered afterwards.
    EXPECT_EQ(std::count(f.folders->listed.begin(), f.folders->listed.end(), "/r/a/b/c/d"), 0);
}

TEST(ListInstalledApps, HiddenAndUnnamedLaunchersAreLeftOut) {
    Fixture f;
    f.folders->root_list = {"/r"};
    // Has an id like a launcher but no application name, unlike the last entry, whose name is
    // present but empty.
    AppFolderEntry broken = other_file("broken.desktop");
    broken.id = "broken.desktop";
    f.folders->folders["/r"] = {launcher("a", "Shown"), launcher("b", "Hidden", true), broken, launcher("c", "")};
    EXPECT_EQ(list_installed_apps(f.monitor), std::vector<std::string>{"Shown"});
}

TEST(ListInstalledApps, EarlierRootsWinAndNamesAreDeduplicated) {
    Fixture f;
    // The roots are walked in this order, which gives the user's folder precedence over the
    // system's.
    f.folders->root_list = {"/home", "/usr"};
    f.folders->folders["/home"] = {launcher("editor.desktop", "My Editor"), launcher("gone.desktop", "Gone", true),
                                   launcher("x.desktop", "Terminal")};
    f.folders->folders["/usr"] = {launcher("editor.desktop", "Editor"), launcher("gone.desktop", "Gone"),
                                  launcher("y.desktop", "TERMINAL"), launcher("z.desktop", "browser")};
    // A user's launcher replaces the system's one with the same id, hidden ones included;
    // names equal ignoring case are listed once, the one found first.
    EXPECT_EQ(list_installed_apps(f.monitor), (std::vector<std::string>{"browser", "My Editor", "Terminal"}));
}

TEST(ListInstalledApps, NoRootsGiveNothing) {
    Fixture f;
    EXPECT_TRUE(list_installed_apps(f.monitor).empty());
}

TEST(VolumeDisplayName, Table) {
    // A label, once trimmed, is preferred; without one the last part of the mount point serves, so
    // the root yields no name. With the last field false the place decides: "/mnt/data" is listed,
    // "/home" is not. "/Volumes" itself is refused even with a label, though "/media" itself is
    // accepted.
    const struct {
        Disk disk;
        std::optional<std::string> name;
    } cases[] = {
        {{"  Backup  ", "/media/u/x", true}, "Backup"},
        {{"", "/run/media/u/STICK", true}, "STICK"},
        {{"", "/", true}, std::nullopt},
        {{"", "//", true}, std::nullopt},
        {{"Data", "/home", false}, std::nullopt},
        {{"Data", "/mnt/data", false}, "Data"},
        {{"", "/run/media/u/Ext Disk", false}, "Ext Disk"},
        {{"", "/media", false}, "media"},
        {{"Mac", "/Volumes", false}, std::nullopt},
        {{"Mac", "/Volumes/", false}, std::nullopt},
        {{"", "/Volumes/Mac HD", false}, "Mac HD"},
        {{"", "/mediafoo/x", false}, std::nullopt},  // prefixes are whole components
        {{"", "/srv/media/x", false}, std::nullopt},
        {{"L\xff", "/media/x", true}, "L\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(volume_display_name(c.disk), c.name) << c.disk.mount_point;
}

TEST(ListVolumeNames, RefreshesSortsAndDropsExactDuplicates) {
    Fixture f;
    // The second "Stick" is an exact duplicate and goes, while "usb" and "USB" both stay, in the
    // order found. The two disks mounted at the root give no name.
    f.disks->disks = {{"usb", "/media/a", true}, {"Stick", "/media/b", true},
                      {"USB", "/media/c", true}, {"Stick", "/media/d", true},
                      {"", "/", false},          {"Root", "/", false}};
    EXPECT_EQ(list_volume_names(f.monitor), (std::vector<std::string>{"Stick", "usb", "USB"}));
    // The monitor keeps the whole disk table, including entries that gave no name or a repeated
    // one.
    EXPECT_EQ(f.monitor.disks.size(), 6u);
    f.disks->disks.clear();
    // The test does not refresh the disks itself, so the empty result shows that the call reads
    // them anew.
    EXPECT_TRUE(list_volume_names(f.monitor).empty());
    EXPECT_TRUE(f.monitor.disks.empty());
}

}  // namespace
}  // namespace noctavo
