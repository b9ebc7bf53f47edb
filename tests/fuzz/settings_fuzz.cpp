// settings.json as read at start-up, and the settings a command hands over: whatever the
// bytes, reading ends in a value or an error text; what is read writes back and reads
// back equal (but for the process names, which reading normalises once more); the
// cleaned record keeps every limit, and unless it holds one of the two documented
// leftovers for a later clean-up, cleaning it again or saving and restarting changes
// nothing.
#include <nlohmann/json.hpp>

#include "core/records/settings_json.h"
#include "fuzz_support.h"
#include "settings_limits.h"

namespace noctavo::fuzz {
namespace {

// What a restart does with a file that holds `text`: read it, or take the defaults, then clean.
Settings restart_with(std::string_view text) {
    Result<Settings> parsed = parse_settings(text);
    return sanitize_settings(parsed ? std::move(*parsed) : Settings{});
}

void check_round_trips(const Settings& settings, std::string_view origin) {
    // Reading normalises each process name; nothing else changes on the way back.
    const Settings expected = as_read_back(settings);
    const std::string pretty = settings_to_pretty_json(settings);
    const Result<Settings> from_pretty = parse_settings(pretty);
    require(from_pretty.ok(), "the file's layout reads back", origin);
    require(*from_pretty == expected, "the file's layout reads back equal", pretty);

    const std::string compact = settings_to_json(settings);
    const Result<Settings> from_compact = parse_settings(compact);
    require(from_compact.ok() && *from_compact == expected, "the compact form reads back equal", compact);

    // The page sends back what it was given: the value path reads the reply's JSON alike.
    const Result<Settings> from_value = settings_from_value(nlohmann::json::parse(compact));
    require(from_value.ok() && *from_value == expected, "the value path reads the compact form equal", compact);

    const Settings clean = sanitize_settings(settings);
    require_within_limits(clean);
    if (!has_documented_drift(clean)) {
        require(sanitize_settings(clean) == clean, "cleaning a clean record changes nothing", settings_to_json(clean));
        // A save writes the cleaned record; the next start reads and cleans it again.
        const Settings restarted = restart_with(settings_to_pretty_json(clean));
        require(restarted == clean, "a saved record survives a restart unchanged",
                settings_to_json(clean) + "\n  became\n  " + settings_to_json(restarted));
    }
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const std::string_view text = as_text(data, size);

    const Result<Settings> read = parse_settings(text);
    if (read) {
        check_round_trips(*read, "text path");
    } else {
        require(!read.error().empty(), "a refused file says why");
    }

    // The same bytes as a command's argument, already parsed by the shell.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_discarded()) {
        const Result<Settings> from_value = settings_from_value(value);
        if (from_value) {
            check_round_trips(*from_value, "value path");
        } else {
            require(!from_value.error().empty(), "a refused argument says why");
        }
    }
    return 0;
}
