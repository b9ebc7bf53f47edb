#include "core/app/engine.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/app_state.h"
#include "core/app/events.h"
#include "core/app/lock_and_sleep.h"
#include "core/app/tray_refresh.h"
#include "core/base/log.h"
#include "core/rules/rules.h"
#include "core/rules/sensor_step.h"
#include "core/tray/language_table.h"
#include "core/tray/tray_presentation.h"

namespace noctavo {
namespace {

struct SessionOutcome {
    bool expired = false;
    bool changed = false;
    bool warn = false;
    std::optional<std::string> renew_error;  // the request was taken again and that failed
};

// Whether this tick gives the warning before the end: once per end time, at the first
// tick with `warn_min` minutes or less left.
bool warning_due(const SessionState& s, std::uint32_t warn_min, std::uint64_t now) {
    if (warn_min == 0 || s.warned || !s.manual || !s.untilMs || now >= *s.untilMs) return false;
    return *s.untilMs - now <= std::uint64_t{warn_min} * 60'000;
}

void show_warning(const AppHandle& app, const SessionSnapshot& snapshot, const Settings& settings, std::uint64_t now) {
    const std::uint64_t until = snapshot.untilMs.value_or(now);
    const std::uint64_t left_ms = until > now ? until - now : 0;
    const std::uint64_t minutes_left = (left_ms + 59'999) / 60'000;
    const LanguageTexts texts(ui_language(*app.desktop().language));
    std::string body = replace_all(texts[Text::warn_body], "{n}", std::to_string(minutes_left));
    if (settings.onFinish == OnFinish::sleep) {
        body += ' ';
        body += texts[Text::warn_sleep_note];
    }
    const Status shown = app.desktop().notifier->show(texts[Text::warn_title], body);
    if (!shown) {
        log_line("could not show the notification: " + shown.error());
    }
}

void refresh_countdown(const AppHandle& app, const SessionSnapshot& snapshot, std::uint64_t now) {
    const auto tray = app.desktop().trays->tray_by_id(kMainTrayId);
    if (!tray) return;
    const LanguageTexts texts(ui_language(*app.desktop().language));
    (void)tray->set_tooltip(tray_tooltip_text(texts, snapshot, now));
}

}  // namespace

std::string format_local_date(const LocalDateTime& local) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.year, local.month, local.day);
    return buffer;
}

void engine_tick(const AppHandle& app) {
    AppState& state = app_state(app);
    Clock& clock = *app.desktop().clock;

    const Settings settings = state.settings.with([](Settings& stored) { return stored; });
    const std::uint64_t now = clock.now_ms();

    const SensorReadings readings =
        state.monitor.with([&](MonitorState& monitor) { return read_sensors(monitor, settings, clock); });

    AutoStatus status = state.net_last_busy_ms.with([&](std::optional<std::uint64_t>& net_last_busy_ms) {
        return evaluate_rules(settings, readings, now, net_last_busy_ms);
    });

    const SessionOutcome outcome = state.session.with([&](SessionState& session) {
        SessionOutcome result;
        result.expired = session_expire_timer(session, now);
        result.warn = warning_due(session, settings.warnMin, now);
        if (result.warn) session.warned = true;
        result.changed = session_set_auto(session, std::move(status));
        // A service the request depends on went away or came back: take it again as any
        // take is made, so that the session never claims a request the system dropped.
        const bool held_before = session.held;
        if (const auto renewed = session_renew_request(session)) {
            if (!*renewed) result.renew_error = renewed->error();
            result.changed = result.changed || session.held != held_before;
        }
        return result;
    });
    const SessionSnapshot snapshot =
        state.session.with([](SessionState& session) { return session_snapshot(session); });

    if (outcome.expired || outcome.changed) {
        refresh_tray(app, snapshot);
    } else if (snapshot.manual && snapshot.untilMs) {
        refresh_countdown(app, snapshot, now);
    }

    if (outcome.renew_error) log_line("could not keep this computer awake: " + *outcome.renew_error);
    if (outcome.warn) show_warning(app, snapshot, settings, now);

    if (outcome.expired && settings.onFinish == OnFinish::sleep) {
        spawn_detached([app] { sleep_action(app); });
    }

    const std::string date = format_local_date(clock.local_now());
    state.stats.with([&](StatsStore& stats) {
        record_tick(stats, now, date, snapshot.active, snapshot.manual, snapshot.autoStatus.reasons);
    });

    emit_telemetry(app, Telemetry{readings.network_rate, readings.on_mains, readings.charge});
}

void engine_loop(const AppHandle& app, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        engine_tick(app);
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, kTickPeriod, [] { return false; });
    }
}

}  // namespace noctavo
