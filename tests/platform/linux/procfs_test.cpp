// The procfs, sysfs and udev readers against fixture trees, and the process table
// against the real procfs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/rules/catalogues.h"
#include "core/rules/monitor_state.h"
#include "platform/linux/mounted_disks.h"
#include "platform/linux/proc_net_dev.h"
#include "platform/linux/proc_process_table.h"
#include "support/child_process.h"

namespace noctavo::platform {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::TempDir;
using test::wait_until;

const std::string kFixtures = std::string(NOCTAVO_TEST_DATA) + "/platform/linux/fixtures";

std::string copy_fixture(const TempDir& dir, const std::string& name) {
    const std::string to = dir / name;
    fs::create_directories(fs::path(to).parent_path());
    fs::copy(kFixtures + "/" + name, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return to;
}

const ProcessInfo* find(const ProcessTable& table, std::uint32_t pid) {
    for (const auto& p : table.processes())
        if (p.pid == pid) return &p;
    return nullptr;
}

TEST(ProcProcessTable, ReadsNamesFromTheExecutableElseTheCommandName) {
    TempDir dir;
    ProcProcessTable table(copy_fixture(dir, "proc"));
    table.refresh();
    ASSERT_EQ(table.processes().size(), 4u);
    const std::vector<std::uint32_t> pids{table.processes()[0].pid, table.processes()[1].pid, table.processes()[2].pid,
                                          table.processes()[3].pid};
    EXPECT_EQ(pids, (std::vector<std::uint32_t>{1, 42, 300, 1000}));  // ascending ids
    EXPECT_EQ(find(table, 1)->name, "systemd");
    EXPECT_EQ(find(table, 1)->exe_path, "/usr/lib/systemd/systemd");
    EXPECT_EQ(find(table, 42)->name, "kworker/0:1-events");
    EXPECT_FALSE(find(table, 42)->exe_path.has_value());
    // A replaced executable keeps its name and path.
    EXPECT_EQ(find(table, 300)->name, "Editor");
    EXPECT_EQ(find(table, 300)->exe_path, "/usr/bin/Editor");
    EXPECT_EQ(find(table, 1000)->name, "my-app.bin");
    EXPECT_EQ(find(table, 1000)->exe_path, "/opt/My App/my-app.bin");
}

TEST(ProcProcessTable, RefreshReadsOnlyNewProcesses) {
    TempDir dir;
    const std::string root = copy_fixture(dir, "proc");
    ProcProcessTable table(root);
    table.refresh();
    EXPECT_EQ(table.last_read_count(), 4u);
    table.refresh();  // young processes are read once more, in case they were mid-exec
    EXPECT_EQ(table.last_read_count(), 4u);
    table.refresh();
    EXPECT_EQ(table.last_read_count(), 0u);
    const auto generation = table.generation();
    table.refresh();
    EXPECT_EQ(table.generation(), generation);  // nothing changed

    std::ofstream(root + "/42/comm") << "renamed\n";  // a known process is not read again
    fs::remove_all(root + "/300");
    fs::create_directory(root + "/500");
    fs::create_symlink("/usr/bin/newcomer", root + "/500/exe");
    table.refresh();
    EXPECT_EQ(table.last_read_count(), 1u);
    EXPECT_EQ(find(table, 42)->name, "kworker/0:1-events");
    EXPECT_EQ(find(table, 300), nullptr);
    EXPECT_EQ(find(table, 500)->name, "newcomer");
    EXPECT_NE(table.generation(), generation);

    // An id taken by a new process (a new procfs entry) is read again.
    fs::create_directory(root + "/1000.new");
    fs::create_symlink("/usr/bin/other", root + "/1000.new/exe");
    fs::remove_all(root + "/1000");
    fs::rename(root + "/1000.new", root + "/1000");
    table.refresh();
    EXPECT_EQ(find(table, 1000)->name, "other");
}

// A process that starts another program (exec) keeps its id and its procfs entry; only
// its executable link tells. Each known link is compared every other refresh.
TEST(ProcProcessTable, NoticesAnotherProgramWithinTwoRefreshes) {
    TempDir dir;
    const std::string root = copy_fixture(dir, "proc");
    ProcProcessTable table(root);
    for (int i = 0; i < 4; ++i) table.refresh();  // long past the young processes' second read
    ASSERT_EQ(table.last_read_count(), 0u);
    const auto generation = table.generation();

    // The three processes with a readable link are compared once in any two refreshes.
    std::size_t probes = table.last_probe_count();
    table.refresh();
    probes += table.last_probe_count();
    EXPECT_EQ(probes, 3u);
    EXPECT_EQ(table.last_read_count(), 0u);
    EXPECT_EQ(table.generation(), generation);

    auto relink = [&](const std::string& pid, const std::string& target) {
        fs::remove(root + "/" + pid + "/exe");
        fs::create_symlink(target, root + "/" + pid + "/exe");
    };
    relink("1000", "/usr/local/bin/latesleeper");       // a launcher's exec
    relink("300", "/usr/bin/Editor2");                  // another program again
    relink("1", "/usr/lib/systemd/systemd (deleted)");  // an upgrade: the same program
    std::size_t reads = 0;
    for (int i = 0; i < 2; ++i) {
        table.refresh();
        reads += table.last_read_count();
    }
    EXPECT_EQ(reads, 2u);
    EXPECT_EQ(find(table, 1000)->name, "latesleeper");
    EXPECT_EQ(find(table, 1000)->exe_path, "/usr/local/bin/latesleeper");
    EXPECT_EQ(find(table, 300)->name, "Editor2");
    EXPECT_EQ(find(table, 1)->name, "systemd");
    EXPECT_EQ(find(table, 1)->exe_path, "/usr/lib/systemd/systemd");
    EXPECT_EQ(find(table, 42)->name, "kworker/0:1-events");
    EXPECT_NE(table.generation(), generation);

    // An id taken over by a new process of the same program is still read anew.
    fs::create_directory(root + "/1000.new");
    fs::create_symlink("/usr/local/bin/latesleeper", root + "/1000.new/exe");
    fs::remove_all(root + "/1000");
    fs::rename(root + "/1000.new", root + "/1000");
    table.refresh();
    EXPECT_EQ(table.last_read_count(), 1u);
    EXPECT_EQ(find(table, 1000)->name, "latesleeper");

    // A process that ended between the listing and its comparison is dropped.
    fs::remove_all(root + "/300");
    table.refresh();
    EXPECT_EQ(find(table, 300), nullptr);
}

// A launcher script that does its work first and execs its program late: the table names
// the program within two refreshes of the exec, however old the process is by then.
TEST(ProcProcessTable, RealProcessThatExecsLate) {
    TempDir dir;
    const std::string program = dir / "latesleeper";
    fs::copy_file("/bin/sleep", program);
    const std::string go = dir / "go";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    ChildProcess child = ChildProcess::spawn({"sh", "-c", "read line < \"$0\"; exec \"$1\" 300", go, program});
    const auto pid = static_cast<std::uint32_t>(child.pid());
    const std::string self = fs::read_symlink("/proc/self/exe").filename();
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";

    ProcProcessTable table;
    // Until the child has become the shell, it is a copy of this test.
    ASSERT_TRUE(wait_until([&] {
        table.refresh();
        const ProcessInfo* p = find(table, pid);
        return p && p->name != self && fs::read_symlink(link).filename() != self;
    }));
    for (int i = 0; i < 6; ++i) table.refresh();
    const std::string shell = find(table, pid)->name;
    EXPECT_NE(shell, "latesleeper");

    std::ofstream(go) << "go" << std::endl;
    ASSERT_TRUE(wait_until([&] { return fs::read_symlink(link).filename() == "latesleeper"; }));
    table.refresh();
    table.refresh();
    ASSERT_NE(find(table, pid), nullptr);
    EXPECT_EQ(find(table, pid)->name, "latesleeper");
    EXPECT_EQ(find(table, pid)->exe_path, fs::read_symlink(link).string());
}

TEST(ProcProcessTable, MissingRootGivesAnEmptyTable) {
    ProcProcessTable table("/nonexistent/proc");
    table.refresh();
    EXPECT_TRUE(table.processes().empty());
}

TEST(ProcProcessTable, FollowsRealProcesses) {
    ProcProcessTable table;
    table.refresh();
    const ProcessInfo* self = find(table, static_cast<std::uint32_t>(getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->exe_path, fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(self->name, fs::read_symlink("/proc/self/exe").filename().string());

    ChildProcess child = ChildProcess::spawn({"sleep", "60"});
    table.refresh();
    ASSERT_NE(find(table, static_cast<std::uint32_t>(child.pid())), nullptr);
    child.stop(SIGKILL);
    table.refresh();
    EXPECT_EQ(find(table, static_cast<std::uint32_t>(child.pid())), nullptr);
}

TEST(ProcNetDev, ReadsTotalsAndSkipsMalformedLines) {
    ProcNetDev net(kFixtures + "/proc", kFixtures + "/sys");  // no interface with a device: all of them
    const auto totals = net.read();
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].name, "lo");
    EXPECT_EQ(totals[1].name, "eth0");
    EXPECT_EQ(totals[1].received, 18446744073709551000u);
    EXPECT_EQ(totals[1].sent, 654321u);
    EXPECT_EQ(totals[2].name, "wlp2s0");
    EXPECT_EQ(totals[2].received, 1000u);
    EXPECT_EQ(totals[2].sent, 2000u);
    EXPECT_TRUE(ProcNetDev("/nonexistent").read().empty());
}

TEST(ProcNetDev, ReadsTheRealTable) {
    std::ifstream in("/proc/net/dev");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto all = parse_net_dev(text);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& t) { return t.name == "lo"; }));

    // The device-backed ones, or all of them on a machine without any.
    auto backed = [](const std::string& name) {
        return fs::exists(fs::symlink_status("/sys/class/net/" + name + "/device"));
    };
    const bool any_backed = std::any_of(all.begin(), all.end(), [&](const auto& t) { return backed(t.name); });
    std::vector<std::string> want, got;
    for (const auto& t : all)
        if (!any_backed || backed(t.name)) want.push_back(t.name);
    for (const auto& t : ProcNetDev().read()) got.push_back(t.name);
    EXPECT_EQ(got, want);
}

// What the network rule adds up, on the interfaces of a laptop with Wi-Fi, Ethernet, a VPN
// and containers, of a container that only has a veth and a VPN, of a laptop on a mobile
// modem and of a PC on a PPPoE line.
TEST(ProcNetDev, CountsTrafficWhereItLeavesTheMachine) {
    struct Case {
        std::string tree;
        std::vector<std::string> counted;
        // Bytes moved per interface between two reads, and what the rule then adds up.
        std::map<std::string, std::uint64_t> moved;
        std::uint64_t summed;
    };
    const std::vector<Case> cases = {
        // 400 kB through a VPN: on the tunnel and again, encrypted, on the Wi-Fi card.
        // 300 kB from a container: on its veth, the bridge and the Ethernet card.
        {"host",
         {"enp3s0", "wlp2s0"},
         {{"tun0", 400'000},
          {"wlp2s0", 400'000},
          {"veth1a2b3c", 300'000},
          {"docker0", 300'000},
          {"enp3s0", 300'000},
          {"lo", 50'000}},
         700'000},
        // No device-backed interface: everything but loopback counts.
        {"container", {"lo", "eth0", "tun0"}, {{"eth0", 100'000}, {"tun0", 20'000}, {"lo", 50'000}}, 120'000},
        // 600 kB over a USB modem's PPP link, which has no device of its own, beside an
        // idle Wi-Fi card.
        {"modem", {"wlp2s0", "ppp0"}, {{"ppp0", 600'000}, {"wlp2s0", 1'000}}, 601'000},
        // 500 kB over PPPoE: on the link and again, framed, on the Ethernet card below it.
        {"pppoe", {"enp3s0"}, {{"ppp0", 500'000}, {"enp3s0", 510'000}}, 510'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        TempDir dir;
        const std::string root = copy_fixture(dir, "net/" + c.tree);
        ProcNetDev net(root + "/proc", root + "/sys");
        std::vector<NetworkTotals> totals;
        const auto first = net.read();
        std::vector<std::string> names;
        for (const auto& t : first) names.push_back(t.name);
        EXPECT_EQ(names, c.counted);
        refresh_network_totals(totals, first);

        // Move the bytes (split between received and sent) and read again.
        std::vector<InterfaceTotals> table = parse_net_dev([&] {
            std::ifstream in(root + "/proc/net/dev");
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }());
        std::string text = "Inter-|\n face |\n";
        for (auto& t : table) {
            const auto it = c.moved.find(t.name);
            const std::uint64_t bytes = it == c.moved.end() ? 0 : it->second;
            text += t.name + ": " + std::to_string(t.received + bytes / 2) + " 0 0 0 0 0 0 0 " +
                    std::to_string(t.sent + bytes - bytes / 2) + " 0 0 0 0 0 0 0\n";
        }
        std::ofstream(root + "/proc/net/dev") << text;
        refresh_network_totals(totals, net.read());
        EXPECT_EQ(sum_network_bytes(totals), c.summed);
    }
}

// The device links are looked at again when the set of interfaces changes.
TEST(ProcNetDev, FollowsInterfacesThatComeAndGo) {
    TempDir dir;
    const std::string root = copy_fixture(dir, "net/container");
    ProcNetDev net(root + "/proc", root + "/sys");
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& t : net.read()) out.push_back(t.name);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"lo", "eth0", "tun0"}));

    // A USB Ethernet adapter is plugged in: from now on only it counts.
    std::ofstream(root + "/proc/net/dev", std::ios::app) << "enx0c3796: 10 1 0 0 0 0 0 0 20 2 0 0 0 0 0 0\n";
    fs::create_directories(root + "/sys/class/net/enx0c3796");
    fs::create_symlink("../../../devices/pci0000:00/0000:00:14.0/usb2/2-1", root + "/sys/class/net/enx0c3796/device");
    EXPECT_EQ(names(), (std::vector<std::string>{"enx0c3796"}));
}

TEST(ProcNetDev, ReadsThePppoeSessionsCarryingInterfaces) {
    EXPECT_EQ(parse_pppoe_devices("Id       Address              Device\n"
                                  "00000A5E 00:11:22:33:44:55   enp3s0\n"
                                  "00000001 66:77:88:99:aa:bb enx0c3796b8\n"),
              (std::vector<std::string>{"enp3s0", "enx0c3796b8"}));
    EXPECT_EQ(parse_pppoe_devices("Id       Address              Device\n"), std::vector<std::string>{});
    EXPECT_EQ(parse_pppoe_devices(""), std::vector<std::string>{});
}

TEST(Mountinfo, UndoesPathEscapes) {
    const auto mounts = parse_mountinfo(
        "40 22 8:17 / /media/u/A\\040B\\134C rw shared:1 master:2 - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "41 22 0:55 / /mnt/x rw - btrfs /dev/sdd rw");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].major, 8u);
    EXPECT_EQ(mounts[0].minor, 17u);
    EXPECT_EQ(mounts[0].mount_point, "/media/u/A B\\C");
    EXPECT_EQ(mounts[0].source, "/dev/sdb1");
    EXPECT_EQ(mounts[1].major, 0u);
    EXPECT_EQ(mounts[1].source, "/dev/sdd");
}

TEST(Mountinfo, UdevEscapes) {
    EXPECT_EQ(unescape_udev("BACKUP\\x20DISK"), "BACKUP DISK");
    EXPECT_EQ(unescape_udev("a\\x2fb\\xzz\\x2"), "a/b\\xzz\\x2");
}

TEST(MountedDisks, BlockDevicesWithLabelsAndRemovableFlags) {
    MountedDisks disks(kFixtures + "/proc", kFixtures + "/sys", kFixtures + "/dev");
    const auto list = disks.read();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].mount_point, "/");
    EXPECT_EQ(list[0].label, "Root");
    EXPECT_FALSE(list[0].removable);
    EXPECT_EQ(list[1].mount_point, "/media/u/BACKUP DISK");
    EXPECT_EQ(list[1].label, "BACKUP DISK");
    EXPECT_TRUE(list[1].removable);  // the partition's disk is removable
    EXPECT_EQ(list[2].mount_point, "/run/media/u/Ext Disk");
    EXPECT_EQ(list[2].label, "");
    EXPECT_FALSE(list[2].removable);
    EXPECT_EQ(list[3].mount_point, "/mnt/stick");  // btrfs names its device as source
    EXPECT_TRUE(list[3].removable);
    EXPECT_EQ(list[4].mount_point, "/srv/home");
}

TEST(MountedDisks, ListedVolumeNames) {
    fs::path unused;
    MountedDisks disks(kFixtures + "/proc", kFixtures + "/sys", kFixtures + "/dev");
    std::vector<std::string> names;
    for (const Disk& d : disks.read())
        if (auto name = volume_display_name(d)) names.push_back(*name);
    // Removable disks, and fixed ones under /media, /run/media and /mnt.
    EXPECT_EQ(names, (std::vector<std::string>{"BACKUP DISK", "Ext Disk", "stick"}));
}

TEST(MountedDisks, ReadsTheRealMountTable) {
    const auto list = MountedDisks().read();
    for (const Disk& d : list) EXPECT_FALSE(d.mount_point.empty());
}

}  // namespace
}  // namespace noctavo::platform
