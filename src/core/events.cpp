#include "core/events.h"

#include <cstdio>
#include <string>

#include "core/status_json.h"

namespace noctavo {

void emit_awake_state(const AppHandle& app, const SessionSnapshot& snapshot) {
    (void)app.desktop().events->emit(kAwakeStateEvent, serialize_session_snapshot(snapshot));
}

void emit_telemetry(const AppHandle& app, const Telemetry& telemetry) {
    (void)app.desktop().events->emit(kTelemetryEvent, serialize_telemetry(telemetry));
}

void emit_notice(const AppHandle& app, std::string_view text) {
    // One write, so that lines from several threads do not interleave.
    std::string line = "Noctavo: ";
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    (void)app.desktop().events->emit(kNoticeEvent, json_string(text));
}

}  // namespace noctavo
