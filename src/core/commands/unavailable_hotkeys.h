#pragma once
// The shortcut facility of a shell that has none yet: the shells hold it until their
// real facility exists (it needs the display or the message loop), so that a command
// never finds no facility at all.
#include <string_view>

#include "core/ports/hotkeys.h"

namespace noctavo {

class UnavailableHotkeys final : public HotkeyFacility {
public:
    Status unregister_all() override { return {}; }
    Status register_accelerator(std::string_view) override {
        return fail("the global shortcut facility is not available");
    }
};

}  // namespace noctavo
