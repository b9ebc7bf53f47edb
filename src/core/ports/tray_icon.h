#pragma once
// Creating the tray icon and what it reports: the user's clicks on the icon and picks
// in its menu. The shell owns the icon for the life of the process; the core finds it
// again through TrayHost by its id.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/ports/tray.h"

namespace noctavo {

enum class MouseButton : std::uint8_t { left, right, middle };
enum class ButtonState : std::uint8_t { pressed, released };

struct TrayIconEvent {
    enum class Kind : std::uint8_t { click, double_click, enter, move, leave };
    Kind kind = Kind::click;
    MouseButton button = MouseButton::left;     // click and double click
    ButtonState state = ButtonState::released;  // click only
};

struct TrayDescription {
    std::string id;
    std::vector<std::uint8_t> icon_png;  // decoded at creation; a bad image fails it
    std::string tooltip;
    TrayMenu menu;
    bool menu_on_left_click = true;                           // the facility's default; the program turns it off
    std::function<void(const std::string& item_id)> on_menu;  // main thread
    std::function<void(const TrayIconEvent&)> on_icon;        // main thread
};

}  // namespace noctavo
