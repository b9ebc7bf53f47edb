#pragma once
// The Linux keep-awake facility, over D-Bus. A take holds one thing that stops the
// system from sleeping through idleness, the first of these that grants it:
// - a systemd-logind "sleep:idle" block inhibitor on the system bus, held by the file
//   descriptor logind hands back (closing it, or the process dying, ends it);
// - the desktop portal's org.freedesktop.portal.Inhibit with suspend|idle (where logind
//   cannot be reached: a Flatpak sandbox, a system without systemd-logind), held once the
//   request's Response says 0 within the time-out, by its request handle until that is
//   closed;
// - org.gnome.SessionManager.Inhibit with suspend|idle.
// When none grants it the take fails with "system: " and each one's reason. With the
// display flag it also takes org.freedesktop.ScreenSaver.Inhibit and GNOME's idle
// inhibitor (GNOME ignores logind's idle inhibitor when it blanks the screen), and,
// where no screen-saver service answers, suspends the X server's own screen saver.
//
// The names a hold depends on are watched: when one of those services goes away or comes
// (back), or one the hold would have used appears, the hold needs renewal.
#include <chrono>
#include <memory>

#include "core/ports/keep_awake.h"

namespace noctavo::platform {

// `call_timeout` bounds every D-Bus call: takes run with the session lock held.
std::shared_ptr<KeepAwakeFacility> make_dbus_keep_awake(
    std::chrono::milliseconds call_timeout = std::chrono::milliseconds(2000));

}  // namespace noctavo::platform
