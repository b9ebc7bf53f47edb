#pragma once
// The services the Windows build does not have yet: desktop notifications, the autostart
// entry and the update installer hand-over. Each answers every request with a failure
// that says so, and reports itself not packaged, so the core's callers take their
// ordinary failure paths.
#include <memory>

#include "core/ports/autostart.h"
#include "core/ports/installer.h"
#include "core/ports/notifier.h"

namespace noctavo::platform {

std::shared_ptr<Notifier> make_unbuilt_notifier();
std::shared_ptr<AutostartPlatform> make_unbuilt_autostart();
std::shared_ptr<InstallerLauncher> make_unbuilt_installer();

}  // namespace noctavo::platform
