#pragma once
// What the tray shows: the icon for the keep-awake state, a tooltip that says why and
// for how long, and a menu that offers what fits the state. `refresh_tray` applies all
// three to the "main-tray" icon and then tells the page with "awake-state".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/ports/tray.h"
#include "core/session/app_handle.h"
#include "core/session/session.h"
#include "core/tray/language_table.h"

namespace noctavo {

// Minutes of the preset items, in menu order, and the step of the extend item.
inline constexpr std::uint32_t kTimerPresets[] = {15, 30, 60, 120, 240};
inline constexpr std::uint32_t kExtendStepMinutes = 30;

// "15 min", "1 h", "1 h 30 min", "24 h": the same in every language.
std::string tray_duration_label(std::uint32_t minutes);

// One label per reason, in the list's order. `texts` gives rows 18-20; an app or device
// reason without its match falls back to the English "app" or "drive".
std::vector<std::string> reason_labels(const std::vector<Reason>& reasons, const LanguageTexts& texts,
                                       const SessionSnapshot& snapshot);

// The tooltip for `snapshot` at `now_ms`, e.g. "Noctavo: awake · schedule · 29:59 left".
std::string tray_tooltip_text(const LanguageTexts& texts, const SessionSnapshot& snapshot, std::uint64_t now_ms);

// The whole menu for a given language, state and `lastMinutes`; no lock involved.
TrayMenu tray_menu_for(const LanguageTexts& texts, const SessionSnapshot& snapshot,
                       std::optional<std::uint32_t> last_minutes);

// One preset item: id "timer:<m>", label tray_duration_label(m).
Result<TrayMenuEntry> build_timer_item(const AppHandle& app, std::uint32_t minutes);

// The menu in the current system language; takes the settings lock briefly for
// `lastMinutes`, so the caller must not hold it.
Result<TrayMenu> build_tray_menu(const AppHandle& app, const SessionSnapshot& snapshot);

// Icon, tooltip and menu of "main-tray" (each failure dropped on its own, nothing when
// the icon does not exist), then the "awake-state" event. Call it with no AppState lock
// held.
void refresh_tray(const AppHandle& app, const SessionSnapshot& snapshot);

}  // namespace noctavo
