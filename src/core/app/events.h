#pragma once
// The three events the native side pushes to the page. Emission never fails outward:
// an event nobody can receive is dropped.
#include <string_view>

#include "core/app/app_handle.h"
#include "core/session/session.h"
#include "core/session/telemetry.h"

namespace noctavo {

inline constexpr std::string_view kAwakeStateEvent = "awake-state";
inline constexpr std::string_view kTelemetryEvent = "telemetry";
inline constexpr std::string_view kNoticeEvent = "notice";

void emit_awake_state(const AppHandle& app, const SessionSnapshot& snapshot);
void emit_telemetry(const AppHandle& app, const Telemetry& telemetry);

// A failed lock or sleep for the user: "Noctavo: <text>" on standard error, and the
// text as the "notice" event.
void emit_notice(const AppHandle& app, std::string_view text);

}  // namespace noctavo
