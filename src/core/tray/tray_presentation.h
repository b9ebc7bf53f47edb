#pragma once
// What the tray shows, worked out from a session snapshot and a language alone: a
// tooltip that says why and for how long, and a menu that offers what fits the state.
// Applying it to the icon is tray_refresh.h's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/tray.h"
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

}  // namespace noctavo
