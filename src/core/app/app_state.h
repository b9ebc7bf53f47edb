#pragma once
// The one process-wide state of the native side. Each member behind its own mutex, and
// no code holds two of them at once (set-up's first tray menu excepted, before any other
// thread exists). Lock order of the tick: settings, monitor, network-busy, session,
// session, statistics, each released before the next.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/base/guarded.h"
#include "core/records/settings.h"
#include "core/records/stats.h"
#include "core/rules/monitor_state.h"
#include "core/session/session.h"

namespace noctavo {

struct AppState {
    AppState(std::filesystem::path settings_path_, Settings settings_, SessionState session_, MonitorState monitor_,
             StatsStore stats_)
        : settings_path(std::move(settings_path_)),
          session(std::move(session_)),
          settings(std::move(settings_)),
          monitor(std::move(monitor_)),
          stats(std::move(stats_)) {}

    const std::filesystem::path settings_path;  // "settings.json"; never changes
    Guarded<SessionState> session;
    Guarded<Settings> settings;
    Guarded<MonitorState> monitor;
    // The last tick whose network rate reached the threshold; absent until one did.
    Guarded<std::optional<std::uint64_t>> net_last_busy_ms;
    Guarded<StatsStore> stats;
};

}  // namespace noctavo
