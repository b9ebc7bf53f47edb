#pragma once
// Notifications on Windows are balloons of the program's tray icon, which belongs to the
// shell: the composition root gives the core the shell's notifier. This one stands in
// for a program built without that shell, and says so.
#include <memory>

#include "core/ports/notifier.h"

namespace noctavo::platform {

std::shared_ptr<Notifier> make_shell_notifier_stand_in();

}  // namespace noctavo::platform
