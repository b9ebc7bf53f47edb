#pragma once

// The command line: a verb (with a duration for the activating verbs), given to the
// first launch or handed over by a second one, and the start-hidden flag.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace noctavo {

struct CliAction {
    enum class Kind : std::uint8_t { activate, deactivate, toggle };
    Kind kind = Kind::activate;
    std::optional<std::uint32_t> minutes;  // activate only: absent means no limit; else 1..1440
    bool operator==(const CliAction&) const = default;
};

// The action that the argument list asks for (element 0, the program path, is never
// read), or none. Never fails: anything it cannot read gives no action.
std::optional<CliAction> parse_cli_args(const std::vector<std::string>& args);

// True when any element, the program path included, is exactly "--hidden".
bool has_hidden_flag(const std::vector<std::string>& args);

// A duration word as a sum of terms ("1h30m", "90", "15min"): the total in minutes, or
// none when the text cannot be read or a value does not fit 32 bits. Exposed for tests.
std::optional<std::uint32_t> parse_duration_terms(std::string_view text);

}  // namespace noctavo
