#pragma once
// The application handle: what every command body, tray and shortcut callback, the
// engine thread and the one-shot action threads hold. It carries the desktop services
// the core reaches the system through and the one registered AppState. Copies share
// both, so a detached thread that holds a copy keeps them alive until it ends.
#include <memory>

#include "core/ports/clock.h"
#include "core/ports/event_sink.h"
#include "core/ports/notifier.h"
#include "core/ports/power_actions.h"
#include "core/ports/system_language.h"
#include "core/ports/tray.h"

namespace noctavo {

struct AppState;

// The desktop as the core sees it. The shell fills it at start-up (the tray host and
// the event sink are its own; the rest come from the platform layer); tests use fakes.
struct Desktop {
    std::shared_ptr<EventSink> events;
    std::shared_ptr<TrayHost> trays;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<PowerActions> power;
    std::shared_ptr<SystemLanguage> language;
};

class AppHandle {
public:
    // Every member of `desktop` must be set.
    explicit AppHandle(Desktop desktop);

    const Desktop& desktop() const;

    // Registers the one AppState for the life of the handle (in the program: of the
    // process). Returns false, and ignores `state`, when one is registered already.
    bool manage(std::shared_ptr<AppState> state) const;
    // The registered AppState, or null before manage.
    AppState* try_state() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// The registered AppState. Using it before registration is a programming error: the
// program stops with "state() called before manage() for noctavo_lib::AppState".
AppState& app_state(const AppHandle& app);

}  // namespace noctavo
