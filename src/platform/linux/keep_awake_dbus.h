#pragma once
// The Linux keep-awake facility, over D-Bus:
// - always a systemd-logind "sleep:idle" block inhibitor on the system bus, held by
//   the file descriptor logind hands back (closing it, or the process dying, ends it);
// - with the display flag, also org.freedesktop.ScreenSaver.Inhibit and, where that
//   service runs, org.gnome.SessionManager.Inhibit with the idle flag on the session
//   bus (GNOME ignores logind's idle inhibitor when it blanks the screen).
// Whatever is available is taken; a take fails only when nothing could be.
#include <chrono>
#include <memory>

#include "core/ports/keep_awake.h"

namespace noctavo::platform {

// `call_timeout` bounds every D-Bus call: takes run with the session lock held.
std::shared_ptr<KeepAwakeFacility> make_dbus_keep_awake(
    std::chrono::milliseconds call_timeout = std::chrono::milliseconds(2000));

}  // namespace noctavo::platform
