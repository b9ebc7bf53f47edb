#include "core/commands/cli_args.h"

#include "core/base/unicode.h"

#include <array>
#include <limits>

namespace noctavo {

namespace {

constexpr std::uint32_t max_cli_minutes = 1440;

bool is_option(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-' && arg[1] == '-'; }

bool add_checked(std::uint32_t& total, std::uint64_t amount) {
    const std::uint64_t sum = std::uint64_t{total} + amount;
    if (amount > std::numeric_limits<std::uint32_t>::max() || sum > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    total = static_cast<std::uint32_t>(sum);
    return true;
}

// Skips options from `from` on; returns the index of the first word, or args.size().
std::size_t next_word(const std::vector<std::string>& args, std::size_t from) {
    while (from < args.size() && is_option(args[from])) ++from;
    return from;
}

}  // namespace

std::optional<std::uint32_t> parse_duration_terms(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;  // a unit needs a number in front
        std::uint64_t number = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(text[i] - '0');
            if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
            ++i;
        }
        if (i == text.size()) {  // a last number without a unit counts as minutes
            if (!add_checked(total, number)) return std::nullopt;
            break;
        }
        if (text[i] == 'h') {
            if (!add_checked(total, number * 60)) return std::nullopt;
            ++i;
        } else if (text[i] == 'm') {
            if (!add_checked(total, number)) return std::nullopt;
            ++i;
            while (i < text.size() && (text[i] == 'i' || text[i] == 'n')) ++i;
        } else {
            return std::nullopt;
        }
    }
    return total;
}

std::optional<CliAction> parse_cli_args(const std::vector<std::string>& args) {
    if (args.size() < 2) return std::nullopt;
    const std::size_t verb_at = next_word(args, 1);
    if (verb_at == args.size()) return std::nullopt;
    const std::string verb = to_lower_full(args[verb_at]);

    if (verb == "off" || verb == "stop" || verb == "deactivate") return CliAction{CliAction::Kind::deactivate, {}};
    if (verb == "toggle") return CliAction{CliAction::Kind::toggle, {}};
    if (verb != "on" && verb != "start" && verb != "activate") return std::nullopt;

    const std::size_t duration_at = next_word(args, verb_at + 1);
    if (duration_at == args.size()) return CliAction{CliAction::Kind::activate, {}};
    const std::string word = to_lower_full(trim_white_space(args[duration_at]));
    static constexpr std::array<std::string_view, 5> unlimited{"0", "inf", "infinite", "forever", "nolimit"};
    for (auto u : unlimited) {
        if (word == u) return CliAction{CliAction::Kind::activate, {}};
    }
    const auto minutes = parse_duration_terms(word);
    if (!minutes || *minutes == 0 || *minutes > max_cli_minutes) return std::nullopt;
    return CliAction{CliAction::Kind::activate, *minutes};
}

bool has_hidden_flag(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--hidden") return true;
    }
    return false;
}

}  // namespace noctavo
