// The procfs and sysfs file readers on a tree made from the input's pieces (cut at NUL
// bytes): two processes (a command name and an executable link, a command name alone)
// and one battery's files. The table lists exactly the readable processes in ascending
// order, names them by their executable's file name (a replaced one included) or else
// their command name without its line end, and stops reading them once nothing changes; a
// battery is listed unless it is absent or a peripheral's; the number files read as
// the number their first line starts with.
#include <charconv>
#include <cmath>
#include <filesystem>

#include "fuzz_support.h"
#include "platform/linux/file_text.h"
#include "platform/linux/proc_process_table.h"
#include "platform/linux/sysfs_battery.h"

namespace noctavo::fuzz {
namespace {

namespace fs = std::filesystem;

const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

std::optional<long long> number_model(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

std::string name_from_comm(std::string_view comm) {
    comm = comm.substr(0, 256);
    if (comm.ends_with('\n')) comm.remove_suffix(1);
    return std::string(comm);
}

void check_processes(const fs::path& proc, std::string_view comm10, std::string_view exe10, std::string_view comm20) {
    fs::create_directories(proc / "10");
    fs::create_directories(proc / "20");
    fs::create_directories(proc / "self");  // not a process
    write_bytes(proc / "10" / "comm", comm10);
    write_bytes(proc / "20" / "comm", comm20);
    std::error_code linked;
    const bool has_link = !exe10.empty() && exe10.find('\0') == std::string_view::npos && exe10.size() < 4000;
    if (has_link) fs::create_symlink(std::string(exe10), proc / "10" / "exe", linked);

    platform::ProcProcessTable table(proc.string());
    table.refresh();
    const auto& listed = table.processes();

    std::optional<ProcessInfo> expected10;
    {
        ProcessInfo p;
        p.pid = 10;
        if (has_link && !linked) {
            std::string path(exe10);
            if (path.size() > 10 && path.ends_with(" (deleted)")) path.resize(path.size() - 10);
            const auto slash = path.rfind('/');
            p.name = slash == std::string::npos ? path : path.substr(slash + 1);
            p.exe_path = path;
        }
        if (p.name.empty()) {
            if (!comm10.empty()) {
                p.name = name_from_comm(comm10);
                expected10 = p;
            } else if (p.exe_path) {
                expected10 = p;
            }
        } else {
            expected10 = p;
        }
    }
    std::vector<ProcessInfo> expected;
    if (expected10) expected.push_back(*expected10);
    if (!comm20.empty()) expected.push_back(ProcessInfo{20, name_from_comm(comm20), std::nullopt});

    require(listed.size() == expected.size(), "the table lists exactly the readable processes");
    for (std::size_t i = 0; i < listed.size(); ++i) {
        require(listed[i].pid == expected[i].pid, "processes in ascending order");
        require(listed[i].name == expected[i].name, "a process is named by its executable, else its command name",
                listed[i].name + " / " + expected[i].name);
        require(listed[i].exe_path == expected[i].exe_path, "the executable's path is the link's target");
    }

    // Young processes are read once more; after that, a table of readable processes
    // costs one listing. (A process whose files cannot be read is tried on each refresh.)
    table.refresh();
    const std::uint64_t generation = table.generation();
    table.refresh();
    if (expected.size() == 2) {
        require(table.last_read_count() == 0 && table.generation() == generation,
                "once nothing changes, nothing is read again");
    }
}

void check_battery(const fs::path& sys, const std::vector<std::string_view>& files) {
    static constexpr const char* names[] = {"status",     "capacity_level", "energy_now",         "energy_full",
                                            "charge_now", "charge_full",    "voltage_min_design", "voltage_now",
                                            "present",    "scope"};
    const fs::path dir = sys / "class" / "power_supply" / "BAT0";
    fs::create_directories(dir);
    write_bytes(dir / "type", "Battery\n");
    for (std::size_t i = 0; i < std::size(names) && i < files.size(); ++i) write_bytes(dir / names[i], files[i]);

    const auto file = [&](std::size_t i) -> std::optional<std::string_view> {
        if (i < files.size()) return files[i];
        return std::nullopt;
    };
    for (std::size_t i = 0; i < std::size(names) && i < files.size(); ++i) {
        const auto number = platform::read_number((dir / names[i]).string());
        require(number == number_model(files[i]), "a number file reads as its first line's leading number");
        const auto line = platform::read_first_line((dir / names[i]).string());
        require(line && line->find('\n') == std::string::npos, "a first line has no line end");
    }

    const auto first_line = [](std::string_view text) { return text.substr(0, text.find('\n')); };
    const bool absent = file(8) && number_model(*file(8)) == 0;
    const bool peripheral = file(9) && first_line(*file(9)) == "Device";
    platform::SysfsBattery source(sys.string());
    const auto batteries = source.batteries();
    require(batteries.has_value(), "a listable folder gives a list");
    require(batteries->size() == (absent || peripheral ? 0u : 1u),
            "a battery is listed unless absent or a peripheral's");
    for (const BatteryInfo& b : *batteries) {
        require(std::isfinite(b.energy_wh) && std::isfinite(b.energy_full_wh), "energies are finite numbers");
        if (file(0) && first_line(*file(0)) == "Charging") {
            require(b.state == BatteryState::charging, "a charging battery reads as charging");
        }
    }
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo::fuzz;
    if (size > 8192) return -1;  // the files read here are one line long
    const auto parts = split(as_text(data, size), '\0', 13);
    const auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string_view{}; };

    const fs::path root = scratch().path() / "tree";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    check_processes(root / "proc", part(0), part(1), part(2));
    check_battery(root / "sys",
                  parts.size() > 3 ? std::vector(parts.begin() + 3, parts.end()) : std::vector<std::string_view>{});
    return 0;
}
