#include "core/session/session_actions.h"

#include <cstdio>
#include <string>

#include "core/base/log.h"
#include "core/records/settings_json.h"
#include "core/session/app_state.h"
#include "core/session/lock_and_sleep.h"
#include "core/tray/tray_presentation.h"

namespace noctavo {

Result<SessionSnapshot> start_session(const AppHandle& app, std::optional<std::uint32_t> minutes) {
    AppState& state = app_state(app);
    bool held_before;
    {
        auto session = state.session.lock();
        held_before = session_snapshot(*session).active;
    }
    const std::uint64_t now = app.desktop().clock->now_ms();
    Result<SessionSnapshot> activated = fail("");
    {
        auto session = state.session.lock();
        activated = session_activate(*session, minutes, now);
    }
    if (!activated) {
        // Every caller but the activate command drops the text; a request the system
        // refused must not go unseen.
        if (activated.error().starts_with(kKeepAwakeFailurePrefix)) {
            log_line("could not keep this computer awake: " + activated.error());
        }
        return activated;
    }
    {
        auto settings = state.settings.lock();
        if (settings->lastMinutes != minutes) {
            settings->lastMinutes = minutes;
            // Written while the lock is held, so two starts cannot write out of order.
            const Status saved = save_settings_file(*settings, state.settings_path);
            if (!saved) {
                log_line("could not save settings: " + saved.error());
            }
        }
    }
    const SessionSnapshot snapshot = *activated;
    refresh_tray(app, snapshot);
    if (!held_before && snapshot.active) {
        bool lock_screen;
        {
            auto settings = state.settings.lock();
            lock_screen = settings->lockScreen;
        }
        if (lock_screen) spawn_detached([app] { lock_screen_action(app); });
    }
    return snapshot;
}

void toggle_session(const AppHandle& app) {
    AppState& state = app_state(app);
    bool manual;
    {
        auto session = state.session.lock();
        manual = session_snapshot(*session).manual;
    }
    if (manual) {
        SessionSnapshot snapshot;
        {
            auto session = state.session.lock();
            snapshot = session_deactivate(*session);
        }
        refresh_tray(app, snapshot);
        return;
    }
    std::optional<std::uint32_t> minutes;
    {
        auto settings = state.settings.lock();
        minutes = settings->lastMinutes;
    }
    (void)start_session(app, minutes);
}

}  // namespace noctavo
