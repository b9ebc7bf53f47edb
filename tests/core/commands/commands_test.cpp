// The page's commands through the dispatcher, on the fake engine and a fake shell:
// names, argument typing, the replies' JSON, and save_settings step by step.
#include "core/commands/commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/engine_rig.h"
#include "core/records/settings_json.h"
#include "core/records/stats.h"
#include "core/session/status_json.h"
#include "platform/fake/fake_shell.h"

namespace noctavo {
namespace {

using nlohmann::json;
using test::EngineRig;

class Commands : public ::testing::Test {
protected:
    Commands() : context(fake::fake_commands(rig.app, shell, autostart)) {}

    CommandReply call(std::string_view name, const std::string& args = "{}") {
        std::optional<CommandReply> reply;
        invoke_handler(context, name, json::parse(args), [&](CommandReply r) { reply = std::move(r); });
        EXPECT_TRUE(reply.has_value()) << name << " did not answer at once";
        return reply.value_or(CommandReply::failure("no reply"));
    }

    json value(std::string_view name, const std::string& args = "{}") {
        const CommandReply reply = call(name, args);
        EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
        return json::parse(reply.ok ? reply.text : "null");
    }

    std::string file_text(const std::string& name) const {
        std::ifstream in(rig.dir / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    EngineRig rig;
    fake::FakeShell shell;
    fake::FakeAutostart autostart;
    CommandContext context;
};

TEST_F(Commands, NamesMatchExactly) {
    for (const char* name : {"Get_state", "GET_STATE", "get_state ", "getState", "", "plugin:event|listen"}) {
        EXPECT_EQ(call(name), CommandReply::failure("Command " + std::string(name) + " not found"));
    }
}

TEST_F(Commands, GetStateRepliesWithTheSnapshot) {
    const CommandReply reply = call("get_state");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, serialize_session_snapshot(rig.snapshot()));
}

TEST_F(Commands, ActivateWithoutMinutesHasNoLimit) {
    for (const char* args : {"{}", R"({"minutes":null})"}) {
        const json snapshot = value("activate", args);
        EXPECT_EQ(snapshot["manual"], true);
        EXPECT_TRUE(snapshot["untilMs"].is_null());
        value("deactivate");
    }
}

TEST_F(Commands, ActivateTypesAndRangeChecksItsMinutes) {
    const json snapshot = value("activate", R"({"minutes":30})");
    EXPECT_EQ(snapshot["durationMs"], 1'800'000);
    EXPECT_EQ(rig.settings().lastMinutes, 30u);
    EXPECT_EQ(call("activate", R"({"minutes":0})"), CommandReply::failure("minutes must be between 1 and 1440"));
    EXPECT_EQ(call("activate", R"({"minutes":1441})"), CommandReply::failure("minutes must be between 1 and 1440"));
    EXPECT_EQ(call("activate", R"({"minutes":-5})"),
              CommandReply::failure(
                  "invalid args `minutes` for command `activate`: invalid value: integer `-5`, expected u32"));
    EXPECT_EQ(call("activate", R"({"minutes":30.5})"),
              CommandReply::failure(
                  "invalid args `minutes` for command `activate`: invalid type: floating point `30.5`, expected u32"));
    EXPECT_EQ(call("activate", R"({"minutes":"30"})"),
              CommandReply::failure(
                  "invalid args `minutes` for command `activate`: invalid type: string \"30\", expected u32"));
    EXPECT_EQ(rig.snapshot().durationMs, 1'800'000u) << "refused calls change nothing";
}

TEST_F(Commands, ExtendNeedsItsMinutesAndATimedSession) {
    EXPECT_EQ(
        call("extend_session"),
        CommandReply::failure("invalid args `minutes` for command `extend_session`: command extend_session missing "
                              "required key minutes"));
    EXPECT_EQ(call("extend_session", R"({"minutes":30})"), CommandReply::failure("no timed session to extend"));
    value("activate", R"({"minutes":30})");
    const json extended = value("extend_session", R"({"minutes":30})");
    EXPECT_EQ(extended["durationMs"], 3'600'000);
}

TEST_F(Commands, DeactivateEndsTheManualSessionAndTellsThePage) {
    value("activate", R"({"minutes":30})");
    rig.fakes.events->clear();
    const json snapshot = value("deactivate");
    EXPECT_EQ(snapshot["manual"], false);
    EXPECT_EQ(rig.keep_awake->in_force(), 0);
    EXPECT_EQ(rig.count("awake-state"), 1u);
}

TEST_F(Commands, GetSettingsIsTheStoredRecordCompact) {
    const CommandReply reply = call("get_settings");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, settings_to_json(rig.settings()));
    EXPECT_EQ(reply.text.find(' '), std::string::npos);
}

TEST_F(Commands, GetStatsTakesTheNewestDaysOldestFirst) {
    {
        auto stats = rig.state().stats.lock();
        for (const char* date : {"2026-03-01", "2026-03-02", "2026-03-03"}) {
            DayRecord record;
            record.date = date;
            record.awake = 1500;
            stats->records.push_back(record);
        }
    }
    auto dates = [&](const std::string& args) {
        std::vector<std::string> out;
        for (const auto& row : value("get_stats", args)) out.push_back(row["date"]);
        return out;
    };
    EXPECT_EQ(dates(R"({"days":0})"), std::vector<std::string>{"2026-03-03"});
    EXPECT_EQ(dates(R"({"days":2})"), (std::vector<std::string>{"2026-03-02", "2026-03-03"}));
    EXPECT_EQ(dates(R"({"days":7})").size(), 3u);
    EXPECT_EQ(dates(R"({"days":18446744073709551615})").size(), 3u);
    EXPECT_EQ(value("get_stats", R"({"days":1})")[0]["awakeS"], 2) << "1.5 s rounds half up";
    EXPECT_FALSE(call("get_stats", R"({"days":-1})").ok);
}

TEST_F(Commands, SystemInfoKeysInOrder) {
    EXPECT_EQ(call("system_info"),
              CommandReply::value(R"({"os":"linux","version":"1.6.0","fullscreenSupported":true})"));
    context.fullscreen_supported = false;
    EXPECT_EQ(call("system_info").text, R"({"os":"linux","version":"1.6.0","fullscreenSupported":false})");
}

TEST_F(Commands, AutostartGoesThroughTheFacility) {
    EXPECT_EQ(call("autostart_enabled"), CommandReply::value("false"));
    EXPECT_EQ(call("set_autostart", R"({"on":true})"), CommandReply::value("true"));
    EXPECT_TRUE(autostart.entry);
    EXPECT_EQ(call("set_autostart", R"({"on":"yes"})"),
              CommandReply::failure(
                  "invalid args `on` for command `set_autostart`: invalid type: string \"yes\", expected a boolean"));
    autostart.error = "could not write the autostart entry";
    EXPECT_EQ(call("autostart_enabled"), CommandReply::failure("could not write the autostart entry"));
}

TEST_F(Commands, OpenDonateOpensTheFixedAddressOnly) {
    EXPECT_EQ(call("open_donate", R"({"url":"https://elsewhere.example"})"), CommandReply::value("null"));
    EXPECT_EQ(shell.opened, std::vector<std::string>{std::string(kDonateUrl)});
    shell.open_failure = "no browser";
    EXPECT_EQ(call("open_donate"), CommandReply::failure("no browser"));
}

TEST_F(Commands, HideToTrayRepliesNull) {
    EXPECT_EQ(call("hide_to_tray"), CommandReply::value("null"));
    EXPECT_EQ(call("hide_to_tray"), CommandReply::value("null"));
    EXPECT_EQ(shell.hidden, 2);
}

TEST_F(Commands, QuitClearsTheSessionSavesStatsAndEndsTheLoop) {
    value("activate", R"({"minutes":30})");
    const std::string settings_before = file_text("settings.json");
    EXPECT_EQ(call("quit_app"), CommandReply::value("null"));
    EXPECT_EQ(shell.quit_code, 0);
    EXPECT_EQ(rig.keep_awake->in_force(), 0);
    EXPECT_FALSE(rig.snapshot().manual);
    EXPECT_TRUE(std::filesystem::exists(rig.dir / "stats.json"));
    EXPECT_EQ(file_text("settings.json"), settings_before);
}

// What a coming shutdown asks for: the counted time on disk, and nothing else changed.
TEST_F(Commands, SavingStatsNowWritesThePendingTimeAndLeavesTheRestAlone) {
    value("activate", R"({"minutes":30})");
    rig.state().stats.with([](StatsStore& stats) {
        stats.records.push_back(DayRecord{.date = "2026-03-05", .awake = 4'000, .manual = 4'000});
        stats.last_save_ms = test::kStartMs;  // a save a moment ago: the next regular one waits a minute
        stats.dirty = true;
    });
    save_stats_now(rig.app);
    EXPECT_EQ(file_text("stats.json"),
              R"([{"date":"2026-03-05","awake":4000,"manual":4000,"schedule":0,"app":0,"network":0,)"
              R"("fullscreen":0,"device":0}])");
    EXPECT_FALSE(rig.state().stats.with([](StatsStore& stats) { return stats.dirty; }));
    EXPECT_TRUE(rig.snapshot().manual);
    EXPECT_EQ(rig.keep_awake->in_force(), 1);
    EXPECT_FALSE(shell.quit_code.has_value());
}

TEST_F(Commands, UpdateCommandsAnswerLater) {
    std::vector<CommandReply> replies;
    invoke_handler(context, "check_update", json::object(), [&](CommandReply r) { replies.push_back(r); });
    invoke_handler(context, "install_update", json::object(), [&](CommandReply r) { replies.push_back(r); });
    EXPECT_TRUE(replies.empty()) << "the main thread does not wait for them";
    shell.updater->version = "1.7.0";
    shell.updater->finish();
    EXPECT_EQ(replies, (std::vector<CommandReply>{CommandReply::value("\"1.7.0\""),
                                                  CommandReply::failure("Already up to date")}));
    EXPECT_FALSE(shell.ended_now.has_value());
}

TEST_F(Commands, ACheckThatFindsNothingRepliesNull) {
    std::optional<CommandReply> reply;
    invoke_handler(context, "check_update", json::object(), [&](CommandReply r) { reply = std::move(r); });
    shell.updater->finish();
    EXPECT_EQ(reply, CommandReply::value("null"));
}

TEST_F(Commands, AnInstallerThatRunsEndsTheProgramWithoutAReply) {
    shell.updater->install_failure.reset();
    bool replied = false;
    invoke_handler(context, "install_update", json::object(), [&](CommandReply) { replied = true; });
    shell.updater->finish();
    EXPECT_FALSE(replied);
    EXPECT_EQ(shell.ended_now, 0);
    EXPECT_FALSE(shell.quit_code.has_value()) << "without the quit steps";
    EXPECT_TRUE(rig.snapshot().manual == false);
}

// The hand-over ends the process at once: the time counted since the last regular save
// must be on disk by then, and the session is left as it is.
TEST_F(Commands, AnUpdateHandOverSavesTheCountedTimeBeforeTheProcessEnds) {
    value("activate", R"({"minutes":30})");
    rig.state().stats.with([](StatsStore& stats) {
        stats.records.push_back(DayRecord{.date = "2026-03-05", .awake = 4'000, .manual = 4'000});
        stats.last_save_ms = test::kStartMs;  // a save a moment ago: the next regular one waits a minute
        stats.dirty = true;
    });
    std::string on_disk_at_end = "(end_now was not called)";
    shell.at_end_now = [&] { on_disk_at_end = file_text("stats.json"); };
    shell.updater->install_failure.reset();
    invoke_handler(context, "install_update", json::object(), [](CommandReply) {});
    shell.updater->finish();
    ASSERT_EQ(shell.ended_now, 0);
    EXPECT_EQ(on_disk_at_end,
              std::string(R"([{"date":"2026-03-05","awake":4000,"manual":4000,"schedule":0,"app":0,"network":0,)"
                          R"("fullscreen":0,"device":0}])"));
    EXPECT_TRUE(rig.snapshot().manual) << "without the quit steps";
    EXPECT_FALSE(shell.quit_code.has_value());
}

// save_settings, step by step.
class SaveSettings : public Commands {
protected:
    SaveSettings() {
        EXPECT_TRUE(register_hotkey(shell.keys, rig.settings()).ok());
        shell.keys.log.clear();
    }
    CommandReply save(const Settings& settings) {
        return call("save_settings", "{\"settings\":" + settings_to_json(settings) + "}");
    }
};

TEST_F(SaveSettings, AnUnchangedShortcutIsLeftAlone) {
    Settings s = rig.settings();
    s.warnMin = 10;
    rig.fakes.events->clear();
    ASSERT_TRUE(save(s).ok);
    EXPECT_TRUE(shell.keys.log.empty());
    EXPECT_EQ(rig.settings().warnMin, 10u);
    EXPECT_NE(file_text("settings.json").find("\"warnMin\": 10"), std::string::npos);
    EXPECT_EQ(rig.count("telemetry"), 1u) << "one tick runs after the save";
}

TEST_F(SaveSettings, NoChangeAtAllStillWritesAndTicks) {
    ASSERT_FALSE(std::filesystem::exists(rig.dir / "settings.json"));
    rig.fakes.events->clear();
    ASSERT_TRUE(save(rig.settings()).ok);
    EXPECT_TRUE(std::filesystem::exists(rig.dir / "settings.json"));
    EXPECT_EQ(rig.count("telemetry"), 1u);
}

TEST_F(SaveSettings, ARefusedShortcutRestoresTheOldOneAndStoresNothing) {
    Settings s = rig.settings();
    s.hotkey.accelerator = "Ctrl+Alt+K";
    s.warnMin = 10;
    shell.keys.refused.insert("Ctrl+Alt+K");
    EXPECT_EQ(save(s), CommandReply::failure("hotkey: the key Ctrl+Alt+K is held by another program"));
    EXPECT_EQ(shell.keys.registered, std::vector<std::string>{"CommandOrControl+Alt+D"});
    EXPECT_EQ(rig.settings().warnMin, 5u);
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "settings.json"));
}

TEST_F(SaveSettings, SwitchingTheShortcutOffOnlyUnregisters) {
    Settings s = rig.settings();
    s.hotkey.enabled = false;
    ASSERT_TRUE(save(s).ok);
    EXPECT_EQ(shell.keys.log, std::vector<std::string>{"unregister_all"});
    EXPECT_TRUE(shell.keys.registered.empty());
    EXPECT_FALSE(rig.settings().hotkey.enabled);
}

TEST_F(SaveSettings, ALetterCaseChangeRegistersAgain) {
    Settings s = rig.settings();
    s.hotkey.accelerator = "commandorcontrol+alt+d";
    ASSERT_TRUE(save(s).ok);
    EXPECT_EQ(shell.keys.log, (std::vector<std::string>{"unregister_all", "register commandorcontrol+alt+d"}));
}

TEST_F(SaveSettings, AnUnwritableFileFailsButKeepsTheNewShortcut) {
    std::filesystem::create_directory(rig.dir / "settings.json.tmp");  // the temporary file cannot be made
    Settings s = rig.settings();
    s.hotkey.accelerator = "Ctrl+Alt+K";
    s.warnMin = 10;
    const CommandReply reply = save(s);
    ASSERT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find("(os error "), std::string::npos) << reply.text;
    EXPECT_EQ(rig.settings().warnMin, 5u);
    EXPECT_EQ(shell.keys.registered, std::vector<std::string>{"Ctrl+Alt+K"});
}

TEST_F(SaveSettings, OutOfRangeValuesAreClampedInStoreAndReply) {
    Settings s = rig.settings();
    s.warnMin = 500;
    s.power.batteryFloor = 1;
    const CommandReply reply = save(s);
    ASSERT_TRUE(reply.ok);
    const Settings stored = rig.settings();
    EXPECT_EQ(stored.warnMin, max_warn_min);
    EXPECT_EQ(stored.power.batteryFloor, min_battery_floor);
    EXPECT_EQ(reply.text, settings_to_json(stored));
}

TEST_F(SaveSettings, TheArrayFormIsReadToo) {
    // The values in field order, which is the order of the object's keys as written.
    const auto as_object = nlohmann::ordered_json::parse(settings_to_json(rig.settings()));
    nlohmann::ordered_json as_array = nlohmann::ordered_json::array();
    for (const auto& [key, item] : as_object.items()) as_array.push_back(item);
    const CommandReply saved = call("save_settings", "{\"settings\":" + as_array.dump() + "}");
    EXPECT_TRUE(saved.ok) << saved.text;
    const CommandReply refused = call("save_settings", R"({"settings":42})");
    EXPECT_EQ(refused.text.rfind("invalid args `settings` for command `save_settings`: ", 0), 0u) << refused.text;
    EXPECT_EQ(
        call("save_settings").text,
        "invalid args `settings` for command `save_settings`: command save_settings missing required key settings");
}

TEST_F(SaveSettings, ADisplayChangeTellsThePageAndRetakesTheRequest) {
    value("activate", R"({"minutes":30})");
    rig.fakes.events->clear();
    Settings s = rig.settings();
    s.keepDisplay = !s.keepDisplay;
    ASSERT_TRUE(save(s).ok);
    EXPECT_GE(rig.count("awake-state"), 1u);
    EXPECT_EQ(rig.keep_awake->in_force(), 1);
    // The new request is taken before the old one is given back: the last take has the flag.
    const auto events = rig.keep_awake->events();
    const auto last_take = std::find_if(events.rbegin(), events.rend(), [](const auto& event) {
        return event.kind == fake::FakeKeepAwake::Event::Kind::take;
    });
    ASSERT_NE(last_take, events.rend());
    EXPECT_EQ(last_take->display, s.keepDisplay);
}

TEST(RegisterHotkey, EveryCallStartsFromNothing) {
    fake::FakeHotkeys keys;
    Settings s;
    ASSERT_TRUE(register_hotkey(keys, s).ok());
    s.hotkey.enabled = false;
    ASSERT_TRUE(register_hotkey(keys, s).ok());
    EXPECT_TRUE(keys.registered.empty());
    keys.unregister_failure = "X connection lost";
    EXPECT_EQ(register_hotkey(keys, s).error(), "X connection lost");
}

}  // namespace
}  // namespace noctavo
