#include "platform/windows/version_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/utf8_path.h"
#include "core/rules/catalogues.h"
#include "core/rules/monitor_state.h"
#include "core/settings_print.h"
#include "platform/fake/fake_desktop.h"
#include "platform/windows/toolhelp_process_table.h"
#include "windows_test_support.h"

namespace noctavo::platform {
namespace {

std::string program(const char* name) { return path_to_utf8(testing::suite_folder() / name); }

// The programs carry version resources built with windres (resources/*.rc).
TEST(VersionNames, TheFirstNonBlankDescriptionOverTheTranslationsThenUsEnglish) {
    struct Case {
        const char* program;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"several_translations.exe",
         "\xC3\x89"
         "diteur de photos"},                          // German blank, French trimmed
        {"default_translation.exe", "Backup Runner"},  // the listed one has none
        {"short_translation.exe", "Media Player"},     // no whole pair listed
        {"blank_descriptions.exe", std::nullopt},
        {"unversioned_program.exe", std::nullopt},
        {"no_such_program.exe", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(exe_display_name(program(c.program)), c.name) << c.program;
}

// Windows whose processes are the given ones.
class WindowsOf final : public WindowSource {
public:
    explicit WindowsOf(std::vector<std::uint32_t> pids) : pids_(std::move(pids)) {}
    std::vector<WindowedProcess> windowed_processes() override {
        std::vector<WindowedProcess> out;
        for (const auto pid : pids_) out.push_back({pid, {}});
        return out;
    }
    bool fullscreen_active() override { return false; }
    bool fullscreen_supported() override { return false; }

private:
    std::vector<std::uint32_t> pids_;
};

// Running programs, named by the core from their real processes and version resources: a
// program without a described name is listed under its file stem.
TEST(VersionNames, RunningProgramsAreListedByDescriptionOrFileStem) {
    std::vector<std::unique_ptr<testing::ChildProcess>> children;
    std::vector<std::uint32_t> pids;
    for (const char* name :
         {"several_translations.exe", "short_translation.exe", "blank_descriptions.exe", "unversioned_program.exe"}) {
        children.push_back(
            std::make_unique<testing::ChildProcess>(testing::suite_folder() / name, std::vector<std::wstring>{}));
        pids.push_back(children.back()->pid());
    }
    SensorSet sensors;
    sensors.processes = std::make_unique<ToolhelpProcessTable>();
    sensors.windows = std::make_unique<WindowsOf>(pids);
    sensors.app_names = std::make_unique<VersionResourceNames>();
    fake::FakeClock clock;
    MonitorState monitor = monitor_state_new(std::move(sensors), clock);
    monitor.processes->refresh();

    const std::vector<AppEntry> expected{
        {"blank_descriptions", "blank_descriptions"},
        {"Media Player", "short_translation"},
        {"unversioned_program", "unversioned_program"},
        {"\xC3\x89"
         "diteur de photos",
         "several_translations"},
    };
    EXPECT_EQ(list_running_apps(monitor), expected);
}

}  // namespace
}  // namespace noctavo::platform
