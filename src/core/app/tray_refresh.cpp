#include "core/app/tray_refresh.h"

#include <optional>
#include <string>

#include "core/app/app_state.h"
#include "core/app/events.h"
#include "core/tray/language_table.h"
#include "core/tray/tray_icons.h"
#include "core/tray/tray_presentation.h"

namespace noctavo {

Result<TrayMenu> build_tray_menu(const AppHandle& app, const SessionSnapshot& snapshot) {
    const LanguageTexts texts(ui_language(*app.desktop().language));
    const std::optional<std::uint32_t> last_minutes =
        app_state(app).settings.with([](Settings& settings) { return settings.lastMinutes; });
    return tray_menu_for(texts, snapshot, last_minutes);
}

void refresh_tray(const AppHandle& app, const SessionSnapshot& snapshot) {
    const Desktop& desktop = app.desktop();
    if (const auto tray = desktop.trays->tray_by_id(kMainTrayId)) {
        (void)tray->set_icon(snapshot.active ? awake_icon_png() : idle_icon_png());
        const LanguageTexts texts(ui_language(*desktop.language));
        (void)tray->set_tooltip(tray_tooltip_text(texts, snapshot, desktop.clock->now_ms()));
        auto menu = build_tray_menu(app, snapshot);
        if (menu) (void)tray->set_menu(*menu);
    }
    emit_awake_state(app, snapshot);
}

}  // namespace noctavo
