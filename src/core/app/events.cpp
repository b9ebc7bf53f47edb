#include "core/app/events.h"

#include <cstdio>
#include <string>

#include "core/base/json_write.h"
#include "core/base/log.h"
#include "core/session/status_json.h"

namespace noctavo {

void emit_awake_state(const AppHandle& app, const SessionSnapshot& snapshot) {
    (void)app.desktop().events->emit(kAwakeStateEvent, serialize_session_snapshot(snapshot));
}

void emit_telemetry(const AppHandle& app, const Telemetry& telemetry) {
    (void)app.desktop().events->emit(kTelemetryEvent, serialize_telemetry(telemetry));
}

void emit_notice(const AppHandle& app, std::string_view text) {
    log_line(text);
    (void)app.desktop().events->emit(kNoticeEvent, json_string(text));
}

}  // namespace noctavo
