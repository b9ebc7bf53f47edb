#pragma once
// The Linux bodies of the desktop services the core uses (the tray host, the event
// sink and the notifications belong to the shell). Each is safe to call from any thread.
#include <memory>

#include "core/ports/clock.h"
#include "core/ports/power_actions.h"
#include "core/ports/system_language.h"

namespace noctavo::platform {

// Wall clock, the local time zone (localtime_r) and CLOCK_MONOTONIC.
std::shared_ptr<Clock> make_system_clock();

// The first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES, LANG that is set and
// not empty, as written there (for example "de_AT.UTF-8").
std::shared_ptr<SystemLanguage> make_system_language();

// Lock through systemd-logind (our own session, found by our pid), display off through
// the X11 DPMS extension, suspend through logind.
std::shared_ptr<PowerActions> make_logind_power_actions();

}  // namespace noctavo::platform
