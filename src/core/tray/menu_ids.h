#pragma once
// The ids of the tray menu's items: the menu is built with them and a pick comes back
// with one. The timer and extend items carry their minutes after the prefix.
#include <string_view>

namespace noctavo {

inline constexpr std::string_view kMenuToggle = "toggle";
inline constexpr std::string_view kMenuOpen = "open";
inline constexpr std::string_view kMenuDonate = "donate";
inline constexpr std::string_view kMenuQuit = "quit";
inline constexpr std::string_view kMenuTimerPrefix = "timer:";
inline constexpr std::string_view kMenuExtendPrefix = "extend:";

}  // namespace noctavo
