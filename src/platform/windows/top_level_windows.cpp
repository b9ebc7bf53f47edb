#include "platform/windows/top_level_windows.h"

#include <shellapi.h>

namespace noctavo::platform {
namespace {

BOOL CALLBACK collect_window_pid(HWND window, LPARAM context) {
    auto& found = *reinterpret_cast<std::vector<WindowedProcess>*>(context);
    if (counts_as_open_program(GetWindow(window, GW_OWNER) != nullptr, IsWindowVisible(window) != FALSE,
                               GetWindowTextLengthW(window))) {
        DWORD pid = 0;  // stays 0 when the query fails, which matches no process
        GetWindowThreadProcessId(window, &pid);
        found.push_back({pid, {}});
    }
    return TRUE;  // every window is looked at
}

}  // namespace

bool counts_as_open_program(bool has_owner, bool visible, int title_length) {
    return !has_owner && visible && title_length > 0;
}

bool notification_state_is_fullscreen(HRESULT result, int state) {
    return result == S_OK &&
           (state == QUNS_BUSY || state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE);
}

// The window class is no naming hint here: programs are named from their executables.
std::vector<WindowedProcess> TopLevelWindows::windowed_processes() {
    std::vector<WindowedProcess> found;
    EnumWindows(collect_window_pid, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool TopLevelWindows::fullscreen_active() {
    QUERY_USER_NOTIFICATION_STATE state{};
    const HRESULT result = SHQueryUserNotificationState(&state);
    return notification_state_is_fullscreen(result, static_cast<int>(state));
}

}  // namespace noctavo::platform
