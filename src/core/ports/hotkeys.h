#pragma once
// The global keyboard shortcut facility: one handler for every shortcut it registers,
// given to it when the shell creates it.
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

enum class HotkeyState { pressed, released };

class HotkeyFacility {
public:
    virtual ~HotkeyFacility() = default;
    // Removes every shortcut this program registered.
    virtual Status unregister_all() = 0;
    // Parses `accelerator` (modifier names and a key joined by "+", such as
    // "CommandOrControl+Alt+D") and registers it. Fails with the parse error's text, or
    // with the facility's when the system refuses the key (another program holds it).
    virtual Status register_accelerator(std::string_view accelerator) = 0;
};

}  // namespace noctavo
