#pragma once
// The engine's own work: one tick reads the settings and the sensors, evaluates the
// rules and the battery pause, ends an expired timer, warns once before the end,
// refreshes the tray, starts the sleep action, counts the statistics and pushes the
// live readings. The engine thread runs it every 2 seconds; save_settings runs it once
// more on the main thread.
#include <chrono>
#include <stop_token>
#include <string>

#include "core/app/app_handle.h"
#include "core/ports/clock.h"

namespace noctavo {

inline constexpr std::chrono::milliseconds kTickPeriod{2000};

// One tick. Never fails. Takes the AppState locks one at a time, in the order
// settings, monitor, network-busy, session, session, statistics.
void engine_tick(const AppHandle& app);

// The engine thread's body: a tick, then 2 seconds' sleep, until `stop` is requested
// (in the program it never is; the thread ends with the process).
void engine_loop(const AppHandle& app, std::stop_token stop = {});

// "%Y-%m-%d", e.g. 2026-03-05.
std::string format_local_date(const LocalDateTime& local);

}  // namespace noctavo
