#pragma once
// The tray presentation brought to the "main-tray" icon: the icon for the keep-awake
// state, the tooltip and the menu, in the current system language, followed by the
// "awake-state" event to the page.
#include "core/app/app_handle.h"
#include "core/base/result.h"
#include "core/ports/tray.h"
#include "core/session/session.h"

namespace noctavo {

// The menu in the current system language; takes the settings lock briefly for
// `lastMinutes`, so the caller must not hold it.
Result<TrayMenu> build_tray_menu(const AppHandle& app, const SessionSnapshot& snapshot);

// Icon, tooltip and menu of "main-tray" (each failure dropped on its own, nothing when
// the icon does not exist), then the "awake-state" event. Call it with no AppState lock
// held.
void refresh_tray(const AppHandle& app, const SessionSnapshot& snapshot);

}  // namespace noctavo
