#pragma once
// Shortcut texts as the settings hold them: modifier names and one key joined by "+",
// such as "CommandOrControl+Alt+D". Names are read in any letter case.
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

// A parsed shortcut. `key` is the key's canonical name: a capital letter "A".."Z", a
// digit "0".."9", "F1".."F24", or one of "Space", "Enter", "Tab", "Backspace", "Delete",
// "Insert", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right".
struct Accelerator {
    bool control = false;  // Control, Ctrl, CommandOrControl, CmdOrCtrl
    bool alt = false;      // Alt, Option
    bool shift = false;    // Shift
    bool super = false;    // Super, Meta, Command, Cmd
    std::string key;

    bool operator==(const Accelerator&) const = default;
};

// Reads `text`. Parts may come in any order and may be surrounded by spaces; a modifier
// named twice counts once. Fails with a text for people when a part is empty or
// unknown, when there is no key, or when there is more than one.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace noctavo
