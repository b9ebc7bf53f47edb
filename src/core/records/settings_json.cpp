#include "core/records/settings_json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

#include "core/base/json_read.h"
#include "core/records/file_replace.h"

namespace noctavo {

namespace {

using json_read::Node;
using json_read::Reader;
using json_read::ReadFailure;

template <typename Record>
struct Field {
    std::string_view key;
    void (*read)(const Reader&, const Node&, Record&);
};

constexpr std::string_view untagged_entry_error = "data did not match any variant of untagged enum AppEntryRepr";

// One entry of a record's field table: the key (the member's own name) and how its
// value is read; `r` and `n` are the reader and the value inside `expr`.
#define NOCTAVO_FIELD(Record, name, expr)                                           \
    Field<Record> {                                                                 \
#name, [](const Reader& r, const Node& n, Record& rec) { rec.name = expr; } \
    }

Schedule read_schedule(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(Schedule, enabled, r.read_bool(n)),
        NOCTAVO_FIELD(Schedule, days, r.read_days(n)),
        NOCTAVO_FIELD(Schedule, startMin, r.read_unsigned<std::uint16_t>(n)),
        NOCTAVO_FIELD(Schedule, endMin, r.read_unsigned<std::uint16_t>(n)),
    };
    return reader.read_record<Schedule>(node, "struct Schedule", fields);
}

// Tries the bare string first, then the object with both members; never says why
// neither matched.
AppEntry read_app_entry(const Reader& r, const Node& node) {
    // The whole element is taken in before either shape is tried.
    if (r.text_path() && Reader::holds_too_deep(node)) r.fail_at(node, "recursion limit exceeded");
    if (node.kind == Node::Kind::string) return app_entry_from_repr(AppEntryRepr{node.text, {}, true});
    if (node.kind == Node::Kind::object) {
        const Node* name = nullptr;
        const Node* process = nullptr;
        bool repeated = false;
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            const Node** slot = node.keys[i] == "name" ? &name : node.keys[i] == "process" ? &process : nullptr;
            if (slot == nullptr) continue;
            if (*slot != nullptr) repeated = true;
            *slot = &node.items[i];
        }
        if (!repeated && name != nullptr && process != nullptr && name->kind == Node::Kind::string &&
            process->kind == Node::Kind::string) {
            return app_entry_from_repr(AppEntryRepr{name->text, process->text, false});
        }
    }
    r.fail_at(node, std::string(untagged_entry_error));
}

AppRule read_app_rule(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(AppRule, enabled, r.read_bool(n)),
        NOCTAVO_FIELD(AppRule, entries, r.read_list<AppEntry>(n, [&](const Node& e) { return read_app_entry(r, e); })),
    };
    return reader.read_record<AppRule>(node, "struct AppRule", fields);
}

NetworkRule read_network_rule(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(NetworkRule, enabled, r.read_bool(n)),
        NOCTAVO_FIELD(NetworkRule, thresholdKbps, r.read_unsigned<std::uint32_t>(n)),
        NOCTAVO_FIELD(NetworkRule, graceMin, r.read_unsigned<std::uint32_t>(n)),
    };
    return reader.read_record<NetworkRule>(node, "struct NetworkRule", fields);
}

FullscreenRule read_fullscreen_rule(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(FullscreenRule, enabled, r.read_bool(n)),
    };
    return reader.read_record<FullscreenRule>(node, "struct FullscreenRule", fields);
}

PowerRules read_power_rules(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(PowerRules, onlyOnAc, r.read_bool(n)),
        NOCTAVO_FIELD(PowerRules, batteryFloorEnabled, r.read_bool(n)),
        NOCTAVO_FIELD(PowerRules, batteryFloor, r.read_unsigned<std::uint8_t>(n)),
    };
    return reader.read_record<PowerRules>(node, "struct PowerRules", fields);
}

Hotkey read_hotkey(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(Hotkey, enabled, r.read_bool(n)),
        NOCTAVO_FIELD(Hotkey, accelerator, r.read_text(n)),
    };
    return reader.read_record<Hotkey>(node, "struct Hotkey", fields);
}

DeviceRule read_device_rule(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(DeviceRule, enabled, r.read_bool(n)),
        NOCTAVO_FIELD(DeviceRule, names, r.read_list<std::string>(n, [&](const Node& e) { return r.read_text(e); })),
    };
    return reader.read_record<DeviceRule>(node, "struct DeviceRule", fields);
}

Profile read_profile(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(Profile, name, r.read_text(n)),
        NOCTAVO_FIELD(Profile, schedule, read_schedule(r, n)),
        NOCTAVO_FIELD(Profile, apps, read_app_rule(r, n)),
        NOCTAVO_FIELD(Profile, network, read_network_rule(r, n)),
        NOCTAVO_FIELD(Profile, fullscreen, read_fullscreen_rule(r, n)),
        NOCTAVO_FIELD(Profile, devices, read_device_rule(r, n)),
    };
    return reader.read_record<Profile>(node, "struct Profile", fields);
}

// "none" or "sleep", or an object with that one key and the value null.
OnFinish read_on_finish(const Reader& r, const Node& node) {
    r.enter(node);
    auto variant = [&](const std::string& name, const Node& at) {
        if (name == "none") return OnFinish::none;
        if (name == "sleep") return OnFinish::sleep;
        r.fail_at(at, "unknown variant `" + name + "`, expected `none` or `sleep`");
    };
    if (node.kind == Node::Kind::string) return variant(node.text, node);
    if (node.kind == Node::Kind::object && !node.items.empty()) {
        const OnFinish value = variant(node.keys[0], node.items[0]);
        if (node.items[0].kind != Node::Kind::null) r.invalid_type(node.items[0], "unit variant");
        if (node.items.size() > 1) r.invalid_type(node, "map with a single key");
        return value;
    }
    if (node.kind == Node::Kind::object) r.invalid_type(node, "map with a single key");
    r.invalid_type(node, "enum OnFinish");
}

Settings read_settings(const Reader& reader, const Node& node) {
    static constexpr std::array fields{
        NOCTAVO_FIELD(Settings, keepDisplay, r.read_bool(n)),
        NOCTAVO_FIELD(Settings, lockScreen, r.read_bool(n)),
        NOCTAVO_FIELD(Settings, schedule, read_schedule(r, n)),
        NOCTAVO_FIELD(Settings, apps, read_app_rule(r, n)),
        NOCTAVO_FIELD(Settings, network, read_network_rule(r, n)),
        NOCTAVO_FIELD(Settings, fullscreen, read_fullscreen_rule(r, n)),
        NOCTAVO_FIELD(Settings, power, read_power_rules(r, n)),
        NOCTAVO_FIELD(Settings, hotkey, read_hotkey(r, n)),
        NOCTAVO_FIELD(
            Settings, lastMinutes,
            r.read_optional<std::uint32_t>(n, [&](const Node& v) { return r.read_unsigned<std::uint32_t>(v); })),
        NOCTAVO_FIELD(Settings, warnMin, r.read_unsigned<std::uint32_t>(n)),
        NOCTAVO_FIELD(Settings, onFinish, read_on_finish(r, n)),
        NOCTAVO_FIELD(Settings, devices, read_device_rule(r, n)),
        NOCTAVO_FIELD(Settings, profiles, r.read_list<Profile>(n, [&](const Node& e) { return read_profile(r, e); })),
        NOCTAVO_FIELD(Settings, activeProfile,
                      r.read_optional<std::string>(n, [&](const Node& v) { return r.read_text(v); })),
    };
    return reader.read_record<Settings>(node, "struct Settings", fields);
}

#undef NOCTAVO_FIELD

Result<Settings> read_value(const nlohmann::json& value) {
    const Node node = json_read::from_value(value);
    const Reader reader(nullptr);
    try {
        return read_settings(reader, node);
    } catch (const ReadFailure& failure) {
        return fail(failure.text);
    }
}

}  // namespace

AppEntry app_entry_from_repr(const AppEntryRepr& repr) {
    return AppEntry{repr.name, normalize_process_name(repr.bare ? repr.name : repr.process)};
}

Result<Settings> parse_settings(std::string_view bytes) {
    Result<json_read::Document> document = json_read::parse_document(bytes);
    if (!document) return fail(document.error());
    const Reader reader(&bytes);
    try {
        Settings settings = read_settings(reader, document->root);
        reader.check_trailing(*document);
        return settings;
    } catch (const ReadFailure& failure) {
        return fail(failure.text);
    }
}

Result<Settings> settings_from_value(const nlohmann::json& value) { return read_value(value); }

Result<Settings> settings_from_value_seq(const nlohmann::json& value) { return read_value(value); }

std::string_view on_finish_name(OnFinish on_finish) { return on_finish == OnFinish::sleep ? "sleep" : "none"; }

void write_schedule(JsonWriter& out, const Schedule& schedule) {
    out.begin_object();
    out.member("enabled", schedule.enabled);
    out.key("days");
    out.begin_array();
    for (const bool day : schedule.days) out.value(day);
    out.end_array();
    out.member("startMin", schedule.startMin);
    out.member("endMin", schedule.endMin);
    out.end_object();
}

void write_app_entry(JsonWriter& out, const AppEntry& entry) {
    out.begin_object();
    out.member("name", entry.name);
    out.member("process", entry.process);
    out.end_object();
}

void write_app_rule(JsonWriter& out, const AppRule& rule) {
    out.begin_object();
    out.member("enabled", rule.enabled);
    out.key("entries");
    out.begin_array();
    for (const AppEntry& entry : rule.entries) write_app_entry(out, entry);
    out.end_array();
    out.end_object();
}

void write_network_rule(JsonWriter& out, const NetworkRule& rule) {
    out.begin_object();
    out.member("enabled", rule.enabled);
    out.member("thresholdKbps", rule.thresholdKbps);
    out.member("graceMin", rule.graceMin);
    out.end_object();
}

void write_fullscreen_rule(JsonWriter& out, const FullscreenRule& rule) {
    out.begin_object();
    out.member("enabled", rule.enabled);
    out.end_object();
}

void write_power_rules(JsonWriter& out, const PowerRules& rules) {
    out.begin_object();
    out.member("onlyOnAc", rules.onlyOnAc);
    out.member("batteryFloorEnabled", rules.batteryFloorEnabled);
    out.member("batteryFloor", rules.batteryFloor);
    out.end_object();
}

void write_hotkey(JsonWriter& out, const Hotkey& hotkey) {
    out.begin_object();
    out.member("enabled", hotkey.enabled);
    out.member("accelerator", hotkey.accelerator);
    out.end_object();
}

void write_device_rule(JsonWriter& out, const DeviceRule& rule) {
    out.begin_object();
    out.member("enabled", rule.enabled);
    out.key("names");
    out.begin_array();
    for (const std::string& name : rule.names) out.value(name);
    out.end_array();
    out.end_object();
}

void write_profile(JsonWriter& out, const Profile& profile) {
    out.begin_object();
    out.member("name", profile.name);
    out.key("schedule");
    write_schedule(out, profile.schedule);
    out.key("apps");
    write_app_rule(out, profile.apps);
    out.key("network");
    write_network_rule(out, profile.network);
    out.key("fullscreen");
    write_fullscreen_rule(out, profile.fullscreen);
    out.key("devices");
    write_device_rule(out, profile.devices);
    out.end_object();
}

void write_settings(JsonWriter& out, const Settings& settings) {
    out.begin_object();
    out.member("keepDisplay", settings.keepDisplay);
    out.member("lockScreen", settings.lockScreen);
    out.key("schedule");
    write_schedule(out, settings.schedule);
    out.key("apps");
    write_app_rule(out, settings.apps);
    out.key("network");
    write_network_rule(out, settings.network);
    out.key("fullscreen");
    write_fullscreen_rule(out, settings.fullscreen);
    out.key("power");
    write_power_rules(out, settings.power);
    out.key("hotkey");
    write_hotkey(out, settings.hotkey);
    out.member("lastMinutes", settings.lastMinutes);
    out.member("warnMin", settings.warnMin);
    out.member("onFinish", on_finish_name(settings.onFinish));
    out.key("devices");
    write_device_rule(out, settings.devices);
    out.key("profiles");
    out.begin_array();
    for (const Profile& profile : settings.profiles) write_profile(out, profile);
    out.end_array();
    out.member("activeProfile", settings.activeProfile);
    out.end_object();
}

std::string settings_to_pretty_json(const Settings& settings) {
    JsonWriter out(JsonLayout::pretty);
    write_settings(out, settings);
    return out.take();
}

std::string settings_to_json(Settings settings) {
    JsonWriter out(JsonLayout::compact);
    write_settings(out, settings);
    return out.take();
}

Settings load_settings(const std::filesystem::path& path) {
    Settings settings;
    if (Result<std::string> bytes = read_file(path)) {
        if (Result<Settings> parsed = parse_settings(*bytes)) settings = std::move(*parsed);
    }
    return sanitize_settings(std::move(settings));
}

Status save_settings_file(const Settings& settings, const std::filesystem::path& path) {
    if (Status created = create_parent_folders(path); !created) return created;
    const std::string text = settings_to_pretty_json(settings);
    return replace_file(path, text);
}

}  // namespace noctavo
