#include "core/commands/accelerator.h"

#include <array>
#include <optional>
#include <utility>

namespace noctavo {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ascii_case_blind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

enum class Modifier { control, alt, shift, super };

// This program runs where Command means the Super (Windows) key, so the
// "Command or Control" names stand for Control.
constexpr std::array<std::pair<std::string_view, Modifier>, 11> kModifiers{{
    {"CommandOrControl", Modifier::control},
    {"CmdOrCtrl", Modifier::control},
    {"Control", Modifier::control},
    {"Ctrl", Modifier::control},
    {"Command", Modifier::super},
    {"Cmd", Modifier::super},
    {"Super", Modifier::super},
    {"Meta", Modifier::super},
    {"Alt", Modifier::alt},
    {"Option", Modifier::alt},
    {"Shift", Modifier::shift},
}};

constexpr std::array<std::string_view, 14> kNamedKeys{
    "Space", "Enter",  "Tab",      "Backspace", "Delete", "Insert", "Home",
    "End",   "PageUp", "PageDown", "Up",        "Down",   "Left",   "Right",
};

std::optional<Modifier> modifier_named(std::string_view part) {
    for (const auto& [name, modifier] : kModifiers) {
        if (same_ascii_case_blind(part, name)) return modifier;
    }
    return std::nullopt;
}

// The canonical name of the key `part` names, if it names one.
std::optional<std::string> key_named(std::string_view part) {
    if (part.size() == 1) {
        const char c = ascii_upper(part[0]);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
        return std::nullopt;
    }
    if ((part[0] == 'F' || part[0] == 'f') && part.size() <= 3 && part[1] >= '1' && part[1] <= '9') {
        unsigned number = 0;
        for (const char c : part.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + static_cast<unsigned>(c - '0');
        }
        if (number < 1 || number > 24) return std::nullopt;
        std::string function_key = "F";
        function_key += std::to_string(number);
        return function_key;
    }
    for (const std::string_view name : kNamedKeys) {
        if (same_ascii_case_blind(part, name)) return std::string(name);
    }
    return std::nullopt;
}

std::string quoted(std::string_view s) {
    std::string text = "\"";
    text += s;
    text += '"';
    return text;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    if (trim_blanks(text).empty()) return fail("the shortcut is empty");

    Accelerator result;
    std::string_view key_part;
    std::string_view rest = text;
    for (;;) {
        const std::size_t plus = rest.find('+');
        const std::string_view part = trim_blanks(rest.substr(0, plus));
        if (part.empty()) return fail("the shortcut " + quoted(text) + " has an empty part");

        if (const auto modifier = modifier_named(part)) {
            switch (*modifier) {
                case Modifier::control:
                    result.control = true;
                    break;
                case Modifier::alt:
                    result.alt = true;
                    break;
                case Modifier::shift:
                    result.shift = true;
                    break;
                case Modifier::super:
                    result.super = true;
                    break;
            }
        } else if (auto key = key_named(part)) {
            if (!result.key.empty()) {
                return fail("the shortcut " + quoted(text) + " has two keys, " + quoted(key_part) + " and " +
                            quoted(part) + "; it takes one key with its modifiers");
            }
            result.key = std::move(*key);
            key_part = part;
        } else {
            return fail("the shortcut " + quoted(text) + " has an unknown part " + quoted(part));
        }

        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    if (result.key.empty()) return fail("the shortcut " + quoted(text) + " has no key, only modifiers");
    return result;
}

}  // namespace noctavo
