#pragma once
// The tray icon as the core sees it: an image, a tooltip and a menu model. The shell
// implements Tray on top of whatever the desktop offers (StatusNotifierItem with
// dbusmenu, GtkStatusIcon); this header stays free of any toolkit.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace noctavo {

inline constexpr std::string_view kMainTrayId = "main-tray";

// One entry of the tray menu. Items carry the id that comes back when the user picks
// them ("toggle", "extend:30", "timer:15", "open", "donate", "quit"); a submenu has a
// label and children but no id; a separator has neither.
struct TrayMenuEntry {
    enum class Kind : std::uint8_t { item, submenu, separator };

    Kind kind = Kind::item;
    std::string id;
    std::string label;
    bool enabled = true;
    std::vector<TrayMenuEntry> children;  // only for a submenu

    static TrayMenuEntry item(std::string id, std::string label) {
        return {Kind::item, std::move(id), std::move(label), true, {}};
    }
    static TrayMenuEntry submenu(std::string label, std::vector<TrayMenuEntry> children) {
        return {Kind::submenu, {}, std::move(label), true, std::move(children)};
    }
    static TrayMenuEntry separator() { return {Kind::separator, {}, {}, true, {}}; }

    bool operator==(const TrayMenuEntry&) const = default;
};

// The whole menu, top level first to last.
struct TrayMenu {
    std::vector<TrayMenuEntry> entries;
    bool operator==(const TrayMenu&) const = default;
};

// One tray icon. Every call may come from any thread (the engine thread refreshes the
// tray too), so an implementation hands the change over to its UI thread and returns;
// it must not wait for that thread, which may itself be waiting for an AppState lock.
class Tray {
public:
    virtual ~Tray() = default;
    // `png` is a whole PNG file; the implementation decodes it on each call.
    virtual Status set_icon(std::span<const std::uint8_t> png) = 0;
    virtual Status set_tooltip(std::string_view text) = 0;
    virtual Status set_menu(const TrayMenu& menu) = 0;
};

// Where the core looks tray icons up by id; an icon that does not exist (yet, or any
// more) is simply absent.
class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual std::shared_ptr<Tray> tray_by_id(std::string_view id) = 0;
};

}  // namespace noctavo
