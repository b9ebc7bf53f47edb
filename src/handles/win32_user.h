#pragma once
// Owners for the handles of the Windows user interface the shell keeps: icons and menus;
// and fonts, which the tests make to measure text.
#include <windows.h>

#include "handles/win32.h"

namespace noctavo {

struct IconTraits {
    using value_type = HICON;
    static HICON empty() { return nullptr; }
    static bool holds(HICON h) { return h != nullptr; }
    static void close(HICON h) { DestroyIcon(h); }
};
using UniqueIcon = Win32Owner<IconTraits>;

// A menu that is no other menu's submenu (destroying it destroys its submenus).
struct MenuTraits {
    using value_type = HMENU;
    static HMENU empty() { return nullptr; }
    static bool holds(HMENU h) { return h != nullptr; }
    static void close(HMENU h) { DestroyMenu(h); }
};
using UniqueMenu = Win32Owner<MenuTraits>;

struct FontTraits {
    using value_type = HFONT;
    static HFONT empty() { return nullptr; }
    static bool holds(HFONT h) { return h != nullptr; }
    static void close(HFONT h) { DeleteObject(h); }
};
using UniqueFont = Win32Owner<FontTraits>;

}  // namespace noctavo
