/*
 * Converts Settings and its nested records between C++ structs and JSON. Most records have one
 * constexpr table that serves both directions, so a key or its position is changed in one place.
 * Reading first turns text, or an already parsed value, into a tree of Node, then the read_
 * functions descend through it together with the Reader; a mismatch travels up as ReadFailure and
 * becomes a failed Result in the public functions. Writing goes down the same nesting through the
 * write_value overloads. Loading a file replaces the defaults after a complete parse and then
 * sanitizes, while saving uses the same parser to judge file bytes.
 */
#include "core/records/settings_json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/base/json_fields.h"
#include "core/base/json_read.h"
#include "core/records/file_replace.h"

namespace noctavo {

namespace {

using json_read::Node;
using json_read::Reader;
using json_read::ReadFailure;

// One text covers each way an entry can fail to match: another JSON type, a missing member, a
// member that is not a string, or a repeated one.
constexpr std::string_view untagged_entry_error = "data did not match any variant of untagged enum AppEntryRepr";

// How a member is written follows from its type: a nested record by its own table, a
// list as an array, the end action by its name, anything else as the writer takes it
// (an absent optional as null).
void write_value(JsonWriter& out, const Schedule& schedule);
void write_value(JsonWriter& out, const AppEntry& entry);
void write_value(JsonWriter& out, const AppRule& rule);
void write_value(JsonWriter& out, const NetworkRule& rule);
void write_value(JsonWriter& out, const FullscreenRule& rule);
void write_value(JsonWriter& out, const PowerRules& rules);
void write_value(JsonWriter& out, const Hotkey& hotkey);
void write_value(JsonWriter& out, const DeviceRule& rule);
void write_value(JsonWriter& out, const Profile& profile);

// Not being a template, this overload wins over the generic one below for an OnFinish, so the enum
// is written as text and not handed to out.value.
void write_value(JsonWriter& out, OnFinish on_finish) { out.value(on_finish_name(on_finish)); }

// The fallback for plain values. The vector and array templates below are more specialized, so the
// compiler prefers them for lists, and the record overloads above win because they are not
// templates.
template <typename T>
void write_value(JsonWriter& out, const T& value) {
    out.value(value);
}

// The call for an item finds the record overloads because they are declared above: ordinary lookup
// in a template stops at its definition, and lookup by argument type does not search an unnamed
// namespace. Without the declaration for AppEntry, a vector of entries would fall to the generic
// overload. A new record kept in a list needs its declaration up there too. An empty list gives an
// empty array.
template <typename T>
void write_value(JsonWriter& out, const std::vector<T>& list) {
    out.begin_array();
    for (const T& item : list) write_value(out, item);
    out.end_array();
}

template <typename T, std::size_t N>
void write_value(JsonWriter& out, const std::array<T, N>& list) {
    out.begin_array();
    for (const T& item : list) write_value(out, item);
    out.end_array();
}

// Each record's table, in field order, followed by its reader and writer.

constexpr std::array schedule_fields{
    NOCTAVO_JSON_FIELD(Schedule, enabled, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(Schedule, days, r.read_days(n)),
    NOCTAVO_JSON_FIELD(Schedule, startMin, r.read_unsigned<std::uint16_t>(n)),
    NOCTAVO_JSON_FIELD(Schedule, endMin, r.read_unsigned<std::uint16_t>(n)),
};

// Asks for the shape and the integer types, and does not compare startMin with endMin. For the
// settings file, load_settings runs sanitize_settings after the whole parse.
Schedule read_schedule(const Reader& reader, const Node& node) {
    return reader.read_record<Schedule>(node, "struct Schedule", schedule_fields);
}

void write_value(JsonWriter& out, const Schedule& schedule) { write_record(out, schedule, schedule_fields); }

// Always written as the object with both members; read by hand below, since either
// stored shape is accepted.
constexpr std::array app_entry_members{
    NOCTAVO_JSON_MEMBER(AppEntry, name),
    NOCTAVO_JSON_MEMBER(AppEntry, process),
};

// Tries the bare string first, then the object with both members; never says why
// neither matched.
AppEntry read_app_entry(const Reader& r, const Node& node) {
    // The whole element is taken in before either shape is tried.
    if (r.text_path() && Reader::holds_too_deep(node)) r.fail_at(node, "recursion limit exceeded");
    // A bare string leaves process empty and sets the flag, which makes app_entry_from_repr derive
    // the process name from the name.
    if (node.kind == Node::Kind::string) return app_entry_from_repr(AppEntryRepr{node.text, {}, true});
    if (node.kind == Node::Kind::object) {
        const Node* name = nullptr;
        const Node* process = nullptr;
        bool repeated = false;
        // keys and items run in parallel: keys[i] names items[i]. The slot picks which of the two
        // pointers this key fills; other keys are passed over whatever their values are.
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            const Node** slot = node.keys[i] == "name" ? &name : node.keys[i] == "process" ? &process : nullptr;
            if (slot == nullptr) continue;
            // A second "name" or "process" rejects the entry even if both values agree, so
            // {"name":"a","name":"a","process":"p"} fails. Repeats of other keys do not count, as
            // they were skipped above.
            if (*slot != nullptr) repeated = true;
            *slot = &node.items[i];
        }
        // The null tests must come before the kind tests, which dereference the pointers.
        if (!repeated && name != nullptr && process != nullptr && name->kind == Node::Kind::string &&
            process->kind == Node::Kind::string) {
            return app_entry_from_repr(AppEntryRepr{name->text, process->text, false});
        }
    }
    // Reports the position of the whole entry, not of a member. No value is returned after this
    // call, so the function relies on fail_at leaving by exception.
    r.fail_at(node, std::string(untagged_entry_error));
}

void write_value(JsonWriter& out, const AppEntry& entry) { write_record(out, entry, app_entry_members); }

// The entries go through read_app_entry and not through a plain record read, because an entry may
// also be a bare string.
constexpr std::array app_rule_fields{
    NOCTAVO_JSON_FIELD(AppRule, enabled, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(AppRule, entries, r.read_list<AppEntry>(n, [&](const Node& e) { return read_app_entry(r, e); })),
};

AppRule read_app_rule(const Reader& reader, const Node& node) {
    return reader.read_record<AppRule>(node, "struct AppRule", app_rule_fields);
}

void write_value(JsonWriter& out, const AppRule& rule) { write_record(out, rule, app_rule_fields); }

constexpr std::array network_rule_fields{
    NOCTAVO_JSON_FIELD(NetworkRule, enabled, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(NetworkRule, thresholdKbps, r.read_unsigned<std::uint32_t>(n)),
    NOCTAVO_JSON_FIELD(NetworkRule, graceMin, r.read_unsigned<std::uint32_t>(n)),
};

NetworkRule read_network_rule(const Reader& reader, const Node& node) {
    return reader.read_record<NetworkRule>(node, "struct NetworkRule", network_rule_fields);
}

void write_value(JsonWriter& out, const NetworkRule& rule) { write_record(out, rule, network_rule_fields); }

constexpr std::array fullscreen_rule_fields{
    NOCTAVO_JSON_FIELD(FullscreenRule, enabled, r.read_bool(n)),
};

FullscreenRule read_fullscreen_rule(const Reader& reader, const Node& node) {
    return reader.read_record<FullscreenRule>(node, "struct FullscreenRule", fullscreen_rule_fields);
}

void write_value(JsonWriter& out, const FullscreenRule& rule) { write_record(out, rule, fullscreen_rule_fields); }

// batteryFloor is read as an 8-bit number, so its type leaves 0 to 255 possible; this table sets
// no narrower limit.
constexpr std::array power_rules_fields{
    NOCTAVO_JSON_FIELD(PowerRules, onlyOnAc, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(PowerRules, batteryFloorEnabled, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(PowerRules, batteryFloor, r.read_unsigned<std::uint8_t>(n)),
};

PowerRules read_power_rules(const Reader& reader, const Node& node) {
    return reader.read_record<PowerRules>(node, "struct PowerRules", power_rules_fields);
}

void write_value(JsonWriter& out, const PowerRules& rules) { write_record(out, rules, power_rules_fields); }

constexpr std::array hotkey_fields{
    NOCTAVO_JSON_FIELD(Hotkey, enabled, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(Hotkey, accelerator, r.read_text(n)),
};

Hotkey read_hotkey(const Reader& reader, const Node& node) {
    return reader.read_record<Hotkey>(node, "struct Hotkey", hotkey_fields);
}

void write_value(JsonWriter& out, const Hotkey& hotkey) { write_record(out, hotkey, hotkey_fields); }

constexpr std::array device_rule_fields{
    NOCTAVO_JSON_FIELD(DeviceRule, enabled, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(DeviceRule, names, r.read_list<std::string>(n, [&](const Node& e) { return r.read_text(e); })),
};

DeviceRule read_device_rule(const Reader& reader, const Node& node) {
    return reader.read_record<DeviceRule>(node, "struct DeviceRule", device_rule_fields);
}

void write_value(JsonWriter& out, const DeviceRule& rule) { write_record(out, rule, device_rule_fields); }

// A profile reuses the nested readers and writers of Settings for schedule, apps, network,
// fullscreen and devices, so a change to one of those tables changes both forms. Power rules and
// the hotkey are not part of a profile.
constexpr std::array profile_fields{
    NOCTAVO_JSON_FIELD(Profile, name, r.read_text(n)),
    NOCTAVO_JSON_FIELD(Profile, schedule, read_schedule(r, n)),
    NOCTAVO_JSON_FIELD(Profile, apps, read_app_rule(r, n)),
    NOCTAVO_JSON_FIELD(Profile, network, read_network_rule(r, n)),
    NOCTAVO_JSON_FIELD(Profile, fullscreen, read_fullscreen_rule(r, n)),
    NOCTAVO_JSON_FIELD(Profile, devices, read_device_rule(r, n)),
};

Profile read_profile(const Reader& reader, const Node& node) {
    return reader.read_record<Profile>(node, "struct Profile", profile_fields);
}

void write_value(JsonWriter& out, const Profile& profile) { write_record(out, profile, profile_fields); }

// "none" or "sleep", or an object with that one key and the value null.
OnFinish read_on_finish(const Reader& r, const Node& node) {
    r.enter(node);
    // Maps a name to its value; the node passed as `at` decides which place an unknown name is
    // reported at. The last branch returns nothing and depends on fail_at throwing.
    auto variant = [&](const std::string& name, const Node& at) {
        if (name == "none") return OnFinish::none;
        if (name == "sleep") return OnFinish::sleep;
        r.fail_at(at, "unknown variant `" + name + "`, expected `none` or `sleep`");
    };
    if (node.kind == Node::Kind::string) return variant(node.text, node);
    // The checks run in a fixed order that decides which error is seen: the first key's name, then
    // its value, then the number of keys. {"sleep":null} gives sleep, {"sleep":1,"x":null}
    // complains about the 1, and {"sleep":null,"x":null} about the second key.
    if (node.kind == Node::Kind::object && !node.items.empty()) {
        const OnFinish value = variant(node.keys[0], node.items[0]);
        if (node.items[0].kind != Node::Kind::null) r.invalid_type(node.items[0], "unit variant");
        if (node.items.size() > 1) r.invalid_type(node, "map with a single key");
        return value;
    }
    // An object with members was dealt with above, so what arrives here is the empty one.
    if (node.kind == Node::Kind::object) r.invalid_type(node, "map with a single key");
    r.invalid_type(node, "enum OnFinish");
}

// The order is part of the format: it is the order of the written keys, and the array form is read
// by position. A field inserted in the middle shifts the meaning of the later positions in stored
// arrays.
constexpr std::array settings_fields{
    NOCTAVO_JSON_FIELD(Settings, keepDisplay, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(Settings, lockScreen, r.read_bool(n)),
    NOCTAVO_JSON_FIELD(Settings, schedule, read_schedule(r, n)),
    NOCTAVO_JSON_FIELD(Settings, apps, read_app_rule(r, n)),
    NOCTAVO_JSON_FIELD(Settings, network, read_network_rule(r, n)),
    NOCTAVO_JSON_FIELD(Settings, fullscreen, read_fullscreen_rule(r, n)),
    NOCTAVO_JSON_FIELD(Settings, power, read_power_rules(r, n)),
    NOCTAVO_JSON_FIELD(Settings, hotkey, read_hotkey(r, n)),
    NOCTAVO_JSON_FIELD(
        Settings, lastMinutes,
        r.read_optional<std::uint32_t>(n, [&](const Node& v) { return r.read_unsigned<std::uint32_t>(v); })),
    NOCTAVO_JSON_FIELD(Settings, warnMin, r.read_unsigned<std::uint32_t>(n)),
    NOCTAVO_JSON_FIELD(Settings, onFinish, read_on_finish(r, n)),
    NOCTAVO_JSON_FIELD(Settings, devices, read_device_rule(r, n)),
    NOCTAVO_JSON_FIELD(Settings, profiles, r.read_list<Profile>(n, [&](const Node& e) { return read_profile(r, e); })),
    NOCTAVO_JSON_FIELD(Settings, activeProfile,
                       r.read_optional<std::string>(n, [&](const Node& v) { return r.read_text(v); })),
};

Settings read_settings(const Reader& reader, const Node& node) {
    return reader.read_record<Settings>(node, "struct Settings", settings_fields);
}

}  // namespace

// The name is kept as given, while the process name is normalized for both shapes, so a stored
// "process" need not be normalized already. For a bare entry repr.process is ignored.
AppEntry app_entry_from_repr(const AppEntryRepr& repr) {
    return AppEntry{repr.name, normalize_process_name(repr.bare ? repr.name : repr.process)};
}

// Syntax errors come back as a failed document before any record is read. Errors from the record
// reader arrive as exceptions and are turned into a Result here, so ReadFailure does not leave
// this function. The reader gets the address of the bytes, which lets it place its errors in the
// text.
Result<Settings> parse_settings(std::string_view bytes) {
    Result<json_read::Document> document = json_read::parse_document(bytes);
    if (!document) return fail(document.error());
    const Reader reader(&bytes);
    try {
        Settings settings = read_settings(reader, document->root);
        // Checked after the record, so a wrong field is reported ahead of stray text behind the
        // value. Stray text still discards the settings just read.
        reader.check_trailing(*document);
        return settings;
    } catch (const ReadFailure& failure) {
        return fail(failure.text);
    }
}

// There are no source bytes here, so the reader gets a null pointer, and no check for trailing
// text is needed since a parsed value has nothing behind it. From the Node tree on, the same
// tables apply as for text.
Result<Settings> settings_from_value(const nlohmann::json& value) {
    const Node node = json_read::from_value(value);
    const Reader reader(nullptr);
    try {
        return read_settings(reader, node);
    } catch (const ReadFailure& failure) {
        return fail(failure.text);
    }
}

// Anything other than sleep is written as "none". The names must stay the ones read_on_finish
// accepts, or a saved file could not be read back.
std::string_view on_finish_name(OnFinish on_finish) { return on_finish == OnFinish::sleep ? "sleep" : "none"; }

void write_profile(JsonWriter& out, const Profile& profile) { write_value(out, profile); }

// Settings is the outermost record and is not nested in another, so it goes straight to
// write_record and has no write_value overload.
void write_settings(JsonWriter& out, const Settings& settings) { write_record(out, settings, settings_fields); }

std::string settings_to_pretty_json(const Settings& settings) {
    JsonWriter out(JsonLayout::pretty);
    write_settings(out, settings);
    return out.take();
}

// Same keys and order as the pretty form; the layout is the one difference.
std::string settings_to_json(Settings settings) {
    JsonWriter out(JsonLayout::compact);
    write_settings(out, settings);
    return out.take();
}

// The defaults are replaced in one step after a complete parse, so a file that fails halfway
// contributes nothing and no mix of old and default values arises. The error text is dropped, and
// the defaults pass through sanitize_settings as well.
Settings load_settings(const std::filesystem::path& path) {
    Settings settings;
    if (Result<std::string> bytes = read_file(path)) {
        if (Result<Settings> parsed = parse_settings(*bytes)) settings = std::move(*parsed);
    }
    return sanitize_settings(std::move(settings));
}

Status save_settings_file(const Settings& settings, const std::filesystem::path& path) {
    // The folder has to exist before anything can be written into it; a failure here returns
    // before the file is touched.
    if (Status created = create_parent_folders(path); !created) return created;
    const std::string text = settings_to_pretty_json(settings);
    // The callback accepts bytes exactly when parse_settings does, so saving and loading agree on
    // what a usable settings file is.
    return replace_file(path, text, [](std::string_view bytes) -> Status {
        if (Result<Settings> parsed = parse_settings(bytes); !parsed) return fail(parsed.error());
        return {};
    });
}

}  // namespace noctavo
