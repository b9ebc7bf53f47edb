#include "core/tray/tray_presentation.h"

#include "core/session/app_state.h"
#include "core/session/events.h"
#include "core/tray/tray_icons.h"

namespace noctavo {

Result<TrayMenuEntry> build_timer_item(const AppHandle& /*app*/, std::uint32_t minutes) {
    return TrayMenuEntry::item("timer:" + std::to_string(minutes), tray_duration_label(minutes));
}

Result<TrayMenu> build_tray_menu(const AppHandle& app, const SessionSnapshot& snapshot) {
    const LanguageTexts texts(ui_language(*app.desktop().language));
    std::optional<std::uint32_t> last_minutes;
    {
        auto settings = app_state(app).settings.lock();
        last_minutes = settings->lastMinutes;
    }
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
