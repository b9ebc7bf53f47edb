#pragma once
// The desktop's top-level windows through EnumWindows, and the full-screen and
// presentation state through SHQueryUserNotificationState.
#include <windows.h>

#include "core/ports/sensors.h"

namespace noctavo::platform {

// A window makes its process an open program when it has no owner, is visible (a
// minimised window is too) and has a title.
bool counts_as_open_program(bool has_owner, bool visible, int title_length);

// The notification state says a full-screen program or a presentation is in front: the
// query succeeded and the state is busy (2), Direct3D full screen (3) or presentation
// mode (4).
bool notification_state_is_fullscreen(HRESULT result, int state);

class TopLevelWindows final : public WindowSource {
public:
    std::vector<WindowedProcess> windowed_processes() override;
    bool fullscreen_active() override;
    bool fullscreen_supported() override { return true; }
};

}  // namespace noctavo::platform
