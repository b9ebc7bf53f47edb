#include "core/commands/commands.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/app/app_state.h"
#include "core/app/engine.h"
#include "core/app/session_actions.h"
#include "core/app/tray_refresh.h"
#include "core/base/json_write.h"
#include "core/commands/autostart.h"
#include "core/commands/command_args.h"
#include "core/records/settings_json.h"
#include "core/records/stats.h"
#include "core/rules/catalogues.h"
#include "core/session/status_json.h"

namespace noctavo {

namespace {

std::string snapshot_json(const SessionSnapshot& snapshot) { return serialize_session_snapshot(snapshot); }

CommandReply from_snapshot(const Result<SessionSnapshot>& result) {
    if (!result) return CommandReply::failure(result.error());
    return CommandReply::value(snapshot_json(*result));
}

std::string string_list_json(const std::vector<std::string>& names) {
    JsonWriter out;
    out.begin_array();
    for (const std::string& name : names) out.value(name);
    out.end_array();
    return out.take();
}

// The `settings` argument: an object or an array in field order, each through its reader.
Result<Settings> read_settings_arg(const nlohmann::json& args, std::string_view command) {
    auto found = find_arg(args, command, "settings");
    if (!found) return fail(found.error());
    const nlohmann::json& value = **found;
    Result<Settings> read =
        value.is_object() || value.is_array()
            ? settings_from_value(value)
            : Result<Settings>(fail("invalid type: " + describe_json_value(value) + ", expected struct Settings"));
    if (!read) return fail(invalid_args_text(command, "settings", read.error()));
    return read;
}

std::uint64_t now_ms(const AppHandle& app) { return app.desktop().clock->now_ms(); }

// A body answers through `done`, exactly once; most answer before they return.
using Body = void (*)(const CommandContext&, std::string_view, const nlohmann::json&, const CommandDone&);
using AtOnce = CommandReply (*)(const CommandContext&, std::string_view, const nlohmann::json&);

template <AtOnce body>
void at_once(const CommandContext& c, std::string_view name, const nlohmann::json& args, const CommandDone& done) {
    done(body(c, name, args));
}

CommandReply cmd_get_state(const CommandContext& c, std::string_view, const nlohmann::json&) {
    const SessionSnapshot snapshot =
        app_state(c.app).session.with([](SessionState& session) { return session_snapshot(session); });
    return CommandReply::value(snapshot_json(snapshot));
}

CommandReply cmd_activate(const CommandContext& c, std::string_view name, const nlohmann::json& args) {
    auto minutes = read_optional_u32_arg(args, name, "minutes");
    if (!minutes) return CommandReply::failure(minutes.error());
    return from_snapshot(start_session(c.app, *minutes));
}

CommandReply cmd_deactivate(const CommandContext& c, std::string_view, const nlohmann::json&) {
    return CommandReply::value(snapshot_json(deactivate_session(c.app)));
}

CommandReply cmd_extend_session(const CommandContext& c, std::string_view name, const nlohmann::json& args) {
    auto minutes = read_u32_arg(args, name, "minutes");
    if (!minutes) return CommandReply::failure(minutes.error());
    return from_snapshot(extend_session(c.app, *minutes));
}

CommandReply cmd_get_settings(const CommandContext& c, std::string_view, const nlohmann::json&) {
    Settings copy = app_state(c.app).settings.with([](Settings& settings) { return settings; });
    return CommandReply::value(settings_to_json(std::move(copy)));
}

CommandReply cmd_save_settings(const CommandContext& c, std::string_view name, const nlohmann::json& args) {
    auto settings = read_settings_arg(args, name);
    if (!settings) return CommandReply::failure(settings.error());
    auto saved = save_settings(c, std::move(*settings));
    if (!saved) return CommandReply::failure(saved.error());
    return CommandReply::value(settings_to_json(std::move(*saved)));
}

CommandReply cmd_get_stats(const CommandContext& c, std::string_view name, const nlohmann::json& args) {
    auto days = read_u64_arg(args, name, "days");
    if (!days) return CommandReply::failure(days.error());
    const std::vector<DayStats> rows =
        app_state(c.app).stats.with([&](StatsStore& stats) { return recent_day_stats(stats.records, *days); });
    return CommandReply::value(day_stats_to_json(rows));
}

CommandReply cmd_running_apps(const CommandContext& c, std::string_view, const nlohmann::json&) {
    const std::vector<AppEntry> apps = app_state(c.app).monitor.with([](MonitorState& monitor) {
        if (monitor.processes) monitor.processes->refresh();
        return list_running_apps(monitor);
    });
    return CommandReply::value(running_apps_to_json(apps));
}

CommandReply cmd_installed_apps(const CommandContext& c, std::string_view, const nlohmann::json&) {
    const std::vector<std::string> names =
        app_state(c.app).monitor.with([](MonitorState& monitor) { return list_installed_apps(monitor); });
    return CommandReply::value(string_list_json(names));
}

CommandReply cmd_list_volumes(const CommandContext& c, std::string_view, const nlohmann::json&) {
    const std::vector<std::string> names =
        app_state(c.app).monitor.with([](MonitorState& monitor) { return list_volume_names(monitor); });
    return CommandReply::value(string_list_json(names));
}

CommandReply cmd_system_info(const CommandContext& c, std::string_view, const nlohmann::json&) {
    return CommandReply::value(reply_system_info(system_info(c)));
}

CommandReply cmd_autostart_enabled(const CommandContext& c, std::string_view, const nlohmann::json&) {
    auto on = autostart_enabled(*c.autostart);
    if (!on) return CommandReply::failure(on.error());
    return CommandReply::value(*on ? "true" : "false");
}

CommandReply cmd_set_autostart(const CommandContext& c, std::string_view name, const nlohmann::json& args) {
    auto wanted = read_bool_arg(args, name, "on");
    if (!wanted) return CommandReply::failure(wanted.error());
    auto on = apply_autostart(*c.autostart, *wanted);
    if (!on) return CommandReply::failure(on.error());
    return CommandReply::value(*on ? "true" : "false");
}

CommandReply cmd_open_donate(const CommandContext& c, std::string_view, const nlohmann::json&) {
    if (auto opened = open_donate(c); !opened) return CommandReply::failure(opened.error());
    return CommandReply::value("null");
}

CommandReply cmd_hide_to_tray(const CommandContext& c, std::string_view, const nlohmann::json&) {
    c.shell->hide_main_window();
    return CommandReply::value("null");
}

CommandReply cmd_quit_app(const CommandContext& c, std::string_view, const nlohmann::json&) {
    quit_app(c);
    return CommandReply::value("null");
}

// The two update commands answer later, on the main thread, once the updater has.
void cmd_check_update(const CommandContext& c, std::string_view, const nlohmann::json&, const CommandDone& done) {
    c.updates->check([done](std::optional<std::string> version) {
        done(CommandReply::value(version ? json_string(*version) : "null"));
    });
}

void cmd_install_update(const CommandContext& c, std::string_view, const nlohmann::json&, const CommandDone& done) {
    c.updates->install([app = c.app, shell = c.shell, done](Status installed) {
        // The installer replaces the program: it ends without a reply, and at once, so the
        // time counted since the last regular save is written first, as every way out does.
        if (installed) {
            save_stats_now(app);
            shell->end_now(0);
            return;
        }
        done(CommandReply::failure(installed.error()));
    });
}

struct Command {
    std::string_view name;
    Body body;
};

constexpr std::array<Command, 18> kCommands{{
    {"get_state", at_once<cmd_get_state>},
    {"activate", at_once<cmd_activate>},
    {"deactivate", at_once<cmd_deactivate>},
    {"extend_session", at_once<cmd_extend_session>},
    {"get_settings", at_once<cmd_get_settings>},
    {"save_settings", at_once<cmd_save_settings>},
    {"get_stats", at_once<cmd_get_stats>},
    {"running_apps", at_once<cmd_running_apps>},
    {"installed_apps", at_once<cmd_installed_apps>},
    {"list_volumes", at_once<cmd_list_volumes>},
    {"system_info", at_once<cmd_system_info>},
    {"autostart_enabled", at_once<cmd_autostart_enabled>},
    {"set_autostart", at_once<cmd_set_autostart>},
    {"check_update", cmd_check_update},
    {"install_update", cmd_install_update},
    {"open_donate", at_once<cmd_open_donate>},
    {"hide_to_tray", at_once<cmd_hide_to_tray>},
    {"quit_app", at_once<cmd_quit_app>},
}};

}  // namespace

void invoke_handler(const CommandContext& context, std::string_view name, const nlohmann::json& args,
                    const CommandDone& done) {
    const auto it = std::find_if(kCommands.begin(), kCommands.end(), [&](const Command& c) { return c.name == name; });
    if (it == kCommands.end()) {
        done(CommandReply::failure("Command " + std::string(name) + " not found"));
        return;
    }
    it->body(context, name, args, done);
}

Result<Settings> save_settings(const CommandContext& context, Settings incoming) {
    AppState& state = app_state(context.app);
    Settings fresh = sanitize_settings(std::move(incoming));
    const Settings old = state.settings.with([](Settings& settings) { return settings; });
    if (fresh.hotkey.enabled != old.hotkey.enabled || fresh.hotkey.accelerator != old.hotkey.accelerator) {
        if (auto registered = register_hotkey(*context.hotkeys, fresh); !registered) {
            (void)register_hotkey(*context.hotkeys, old);
            return fail("hotkey: " + registered.error());
        }
    }
    if (auto written = save_settings_file(fresh, state.settings_path); !written) return fail(written.error());
    state.settings.with([&](Settings& settings) { settings = fresh; });
    if (fresh.keepDisplay != old.keepDisplay) {
        const Result<SessionSnapshot> changed = state.session.with(
            [&](SessionState& session) { return session_set_keep_display(session, fresh.keepDisplay); });
        if (!changed) return fail(changed.error());
        refresh_tray(context.app, *changed);
    }
    engine_tick(context.app);
    return fresh;
}

Status open_donate(const CommandContext& context) { return context.shell->open_url(kDonateUrl); }

void quit_app(const CommandContext& context) {
    AppState& state = app_state(context.app);
    state.session.with([](SessionState& session) { session_clear(session); });
    save_stats_now(context.app);
    context.shell->quit(0);
}

void save_stats_now(const AppHandle& app) {
    app_state(app).stats.with([&](StatsStore& stats) { save_stats(stats, now_ms(app)); });
}

SystemInfo system_info(const CommandContext& context) {
    return SystemInfo{context.os, context.version, context.fullscreen_supported};
}

std::string reply_system_info(const SystemInfo& info) {
    JsonWriter out;
    out.begin_object();
    out.key("os");
    out.value(info.os);
    out.key("version");
    out.value(info.version);
    out.key("fullscreenSupported");
    out.value(info.fullscreenSupported);
    out.end_object();
    return out.take();
}

Status register_hotkey(HotkeyFacility& hotkeys, const Settings& settings) {
    if (auto removed = hotkeys.unregister_all(); !removed) return removed;
    if (!settings.hotkey.enabled) return {};
    return hotkeys.register_accelerator(settings.hotkey.accelerator);
}

void on_hotkey(const AppHandle& app, HotkeyState state) {
    if (state != HotkeyState::pressed) return;
    (void)toggle_session(app);
}

}  // namespace noctavo
