#pragma once
// The Windows bodies of the clock and the language query; each is safe to call from any
// thread.
#include <memory>

#include "core/ports/clock.h"
#include "core/ports/system_language.h"

namespace noctavo::platform {

// The system time, the local time through GetLocalTime (the system's own time-zone
// rules) and the performance counter.
std::shared_ptr<Clock> make_system_clock();

// The first of the user's preferred UI languages (GetUserPreferredUILanguages), for
// example "de-AT".
std::shared_ptr<SystemLanguage> make_system_language();

}  // namespace noctavo::platform
