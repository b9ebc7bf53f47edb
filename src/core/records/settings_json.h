#pragma once

// The JSON forms of the settings: reading (from the bytes of settings.json, or from an
// already-parsed command argument), the pretty and compact writers, and the settings
// file itself.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/json_write.h"
#include "core/base/result.h"
#include "core/records/settings.h"

namespace noctavo {

// Text path: one Settings (object or array form) followed by nothing but JSON white
// space. Errors name their line and column.
Result<Settings> parse_settings(std::string_view bytes);

// Value path, for a command argument the shell has already parsed: an object (members)
// or an array (fields in order); any other value fails naming "struct Settings".
Result<Settings> settings_from_value(const nlohmann::json& value);

// An application entry from either stored shape: a bare string (the name; the process
// name derived from it) or an object with string members "name" and "process".
struct AppEntryRepr {
    std::string name;
    std::string process;
    bool bare = false;
};
AppEntry app_entry_from_repr(const AppEntryRepr& repr);

// Writers, driven by the same field tables as the readers: keys in field order, every
// nested record with all of its keys, absent optionals as null.
void write_profile(JsonWriter& out, const Profile& profile);
void write_settings(JsonWriter& out, const Settings& settings);
std::string_view on_finish_name(OnFinish on_finish);

// The settings file's layout.
std::string settings_to_pretty_json(const Settings& settings);
// The compact form that command replies carry.
std::string settings_to_json(Settings settings);

// Reads settings.json; any failure (missing, unreadable, malformed) gives the defaults.
// The result is always cleaned. Never writes: an unusable file stays as it is until a
// save keeps it as settings.json.bad and replaces it.
Settings load_settings(const std::filesystem::path& path);

// Creates the folder if needed, writes settings.json.tmp in one write and renames it
// over the file (see replace_file). Writes what it is given, without cleaning it.
Status save_settings_file(const Settings& settings, const std::filesystem::path& path);

}  // namespace noctavo
