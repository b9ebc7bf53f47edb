// Set-up's toolkit-free steps on fakes: the files they read, the shortcut they register,
// the tray icon they describe and what a first launch's arguments do.
#include "core/startup/startup_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/app/app_state.h"
#include "core/app/session_actions.h"
#include "core/ports/app_paths.h"
#include "core/tray/tray_icons.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_sensors.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/keep_awake_fake.h"

namespace noctavo {
namespace {

namespace fs = std::filesystem;

// A program identifier of its own per test, so its data folder is fresh.
class StartupSteps : public ::testing::Test {
protected:
    StartupSteps() : app(fakes.desktop()), commands(fake::fake_commands(app, shell, autostart)) {
        static std::atomic<int> counter{0};
        identifier = "com.example.startup-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++);
        folder = fs::path(*app_data_dir(identifier));
    }
    ~StartupSteps() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void write(const std::string& name, const std::string& text) const {
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    DataFolder data_folder() const {
        return [id = identifier] { return app_data_dir(id); };
    }
    Result<FirstState> load_first() { return load_first_state(data_folder(), keep_awake); }
    Result<bool> load_rest(FirstState first) {
        return load_app_state(app, data_folder(), std::move(first), std::move(fake::make_fake_sensors().set),
                              shell.keys);
    }
    Result<bool> load() {
        auto first = load_first();
        if (!first) return Error{first.error()};
        return load_rest(std::move(*first));
    }
    SessionSnapshot snapshot() const {
        auto session = app_state(app).session.lock();
        return session_snapshot(*session);
    }

    fake::FakeDesktop fakes;
    AppHandle app;
    fake::FakeShell shell;
    fake::FakeAutostart autostart;
    CommandContext commands;
    std::shared_ptr<fake::FakeKeepAwake> keep_awake = std::make_shared<fake::FakeKeepAwake>();
    std::string identifier;
    fs::path folder;
};

TEST_F(StartupSteps, WithoutFilesTheDefaultsAndTheDefaultShortcutAndNothingWritten) {
    ASSERT_TRUE(load());
    EXPECT_EQ(shell.keys.registered, std::vector<std::string>{"CommandOrControl+Alt+D"});
    EXPECT_EQ(app_state(app).settings.lock()->lastMinutes, Settings{}.lastMinutes);
    EXPECT_TRUE(app_state(app).stats.lock()->records.empty());
    EXPECT_EQ(app_state(app).settings_path, folder / "settings.json");
    EXPECT_FALSE(fs::exists(folder / "settings.json"));
    EXPECT_FALSE(fs::exists(folder / "stats.json"));
}

TEST_F(StartupSteps, TheSavedSettingsGiveTheShortcutAndTheDisplayFlag) {
    write("settings.json",
          R"({"keepDisplay": false, "lastMinutes": 45, "hotkey": {"enabled": true, "accelerator": "Ctrl+Shift+K"}})");
    ASSERT_TRUE(load());
    EXPECT_EQ(shell.keys.registered, std::vector<std::string>{"Ctrl+Shift+K"});
    EXPECT_FALSE(snapshot().keepDisplay);
    EXPECT_EQ(app_state(app).settings.lock()->lastMinutes, 45u);
    EXPECT_EQ(keep_awake->takes(), 0) << "nothing is held at start";
}

TEST_F(StartupSteps, AShortcutTheSystemRefusesLeavesTheProgramRunningWithoutOne) {
    shell.keys.refused.insert("CommandOrControl+Alt+D");
    ASSERT_TRUE(load());
    EXPECT_TRUE(shell.keys.registered.empty());
    EXPECT_NE(app.try_state(), nullptr);
}

// The icon comes before the rest of the shared state; its handlers run once set-up is done.
TEST_F(StartupSteps, TheTrayIconStartsIdleWithTheInitialTooltipAndTheLeftButtonToggles) {
    write("settings.json", R"({"lastMinutes": 45})");
    auto first = load_first();
    ASSERT_TRUE(first);
    const TrayDescription tray = main_tray_description(commands, *first);
    ASSERT_TRUE(load_rest(std::move(*first)));
    EXPECT_EQ(tray.id, "main-tray");
    const auto idle = idle_icon_png();
    EXPECT_EQ(tray.icon_png, std::vector<std::uint8_t>(idle.begin(), idle.end()));
    EXPECT_EQ(tray.tooltip, "Noctavo: can sleep");
    EXPECT_FALSE(tray.menu_on_left_click);
    ASSERT_FALSE(tray.menu.entries.empty());
    EXPECT_EQ(tray.menu.entries.front().id, "toggle");
    EXPECT_NE(tray.menu.entries.front().label.find("45"), std::string::npos) << "the saved duration is offered";

    tray.on_icon(TrayIconEvent{TrayIconEvent::Kind::click, MouseButton::left, ButtonState::released});
    EXPECT_TRUE(snapshot().manual);
    tray.on_menu("toggle");
    EXPECT_FALSE(snapshot().manual);
    tray.on_menu("open");
    EXPECT_EQ(shell.shown, 1);
}

struct LaunchCase {
    std::vector<std::string> args;
    bool packaged_startup;
    bool hidden;
    bool session;
};

TEST_F(StartupSteps, FirstLaunchArguments) {
    const LaunchCase cases[] = {
        {{"noctavo"}, false, false, false},
        {{"noctavo", "--HIDDEN"}, false, false, false},
        {{"noctavo", "--hidden"}, false, true, false},
        {{"noctavo", "on", "2000", "--hidden"}, false, true, false},
        {{"noctavo", "on", "2000"}, false, false, false},
        {{"noctavo", "ON", "45"}, false, true, true},
        {{"noctavo"}, true, true, false},
    };
    ASSERT_TRUE(load());
    for (const LaunchCase& c : cases) {
        (void)deactivate_session(app);
        autostart.is_packaged = c.packaged_startup;
        autostart.kind = c.packaged_startup ? std::optional<int>(kStartupTaskActivationKind) : std::nullopt;
        std::string words;
        for (const auto& word : c.args) words += word + " ";
        EXPECT_EQ(apply_command_line(commands, c.args, autostart), c.hidden) << words;
        EXPECT_EQ(snapshot().manual, c.session) << words;
    }
    EXPECT_EQ(app_state(app).settings.lock()->lastMinutes, 45u);
}

}  // namespace
}  // namespace noctavo
