// The command line (words split at NUL bytes, the first being the program path) and the
// duration words: an action or none, never a failure; a limit is always 1..1440 minutes;
// words that start with "--" are never read, wherever they stand; a duration made of
// two readable pieces is their sum.
#include <limits>

#include "core/base/unicode.h"
#include "core/commands/cli_args.h"
#include "fuzz_support.h"

namespace noctavo::fuzz {
namespace {

std::string describe(const std::optional<CliAction>& action) {
    if (!action) return "no action";
    std::string out = action->kind == CliAction::Kind::activate     ? "activate"
                      : action->kind == CliAction::Kind::deactivate ? "deactivate"
                                                                    : "toggle";
    if (action->minutes) out += " " + std::to_string(*action->minutes);
    return out;
}

void check_action(const std::optional<CliAction>& action) {
    if (!action) return;
    if (action->kind == CliAction::Kind::activate) {
        require(!action->minutes || (*action->minutes >= 1 && *action->minutes <= 1440),
                "a session limit is 1..1440 minutes", describe(action));
    } else {
        require(!action->minutes, "only activation carries minutes", describe(action));
    }
}

// "1h30m" is "1h" and "30m": cut after a unit letter that a digit follows.
void check_duration_sum(std::string_view word) {
    const std::optional<std::uint32_t> whole = parse_duration_terms(word);
    for (std::size_t cut = 1; cut < word.size(); ++cut) {
        const char before = word[cut - 1];
        const bool unit_end = before == 'h' || before == 'm' || before == 'i' || before == 'n';
        if (!unit_end || word[cut] < '0' || word[cut] > '9') continue;
        const auto left = parse_duration_terms(word.substr(0, cut));
        const auto right = parse_duration_terms(word.substr(cut));
        if (!left || !right) {
            require(!whole, "a duration with an unreadable piece is unreadable", word);
            continue;
        }
        const std::uint64_t sum = std::uint64_t{*left} + *right;
        if (sum > std::numeric_limits<std::uint32_t>::max()) {
            require(!whole, "a duration beyond 32 bits is refused", word);
        } else {
            require(whole && *whole == sum, "a duration is the sum of its pieces", word);
        }
        return;
    }
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    std::vector<std::string> args;
    for (const std::string_view word : split(as_text(data, size), '\0', 16)) args.emplace_back(word);

    const std::optional<CliAction> action = parse_cli_args(args);
    check_action(action);

    // Options are skipped wherever they stand after the program path.
    for (std::size_t at = 1; at <= args.size(); ++at) {
        std::vector<std::string> with_option = args;
        with_option.insert(with_option.begin() + static_cast<std::ptrdiff_t>(at), "--display=:77");
        require(parse_cli_args(with_option) == action, "an option word changes nothing",
                describe(action) + " became " + describe(parse_cli_args(with_option)));
    }

    bool hidden = false;
    for (const std::string& word : args) hidden = hidden || word == "--hidden";
    require(has_hidden_flag(args) == hidden, "the hidden flag is an exact word");

    for (std::size_t i = 1; i < args.size(); ++i) {
        check_duration_sum(args[i]);
        // A readable duration after an activating verb is the session's limit.
        const auto minutes = parse_duration_terms(to_lower_full(trim_white_space(args[i])));
        if (minutes && *minutes >= 1 && *minutes <= 1440 && args[i].rfind("--", 0) != 0) {
            const auto on = parse_cli_args({"noctavo", "on", args[i]});
            require(on && on->minutes == minutes, "a duration word of 1..1440 minutes is the limit", args[i]);
        }
    }
    return 0;
}
