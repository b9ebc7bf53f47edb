#pragma once
// The window "main" of the Windows build. The page it is meant to show needs the WebView2
// runtime, which this build does not have; until then the window holds one line that says
// so and where the program's actions are. Everything around the page is as configured: the
// title, the inner size, the minimum size, centred, the application icon, and a close
// request that hides it instead. Main thread only.
#include <windows.h>

#include <memory>
#include <string>

#include "core/app/app_context.h"
#include "core/base/result.h"
#include "handles/win32_user.h"

namespace noctavo::shell {

// The line the window shows in place of the page.
inline constexpr std::string_view kNoPageText =
    "This Windows build of Noctavo has no page yet: the tray icon's menu holds everything it can do.";

class MainWindow {
public:
    static Result<std::unique_ptr<MainWindow>> create(const WindowConfig& config);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Restores a minimised window, shows it and brings it to the foreground; each step
    // runs whatever the one before did.
    void show();
    void hide();

    HWND hwnd() const { return window_; }

private:
    MainWindow() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT on_message(UINT message, WPARAM w, LPARAM l);

    HWND window_ = nullptr;
    HWND text_ = nullptr;
    UniqueIcon icon_;
    SIZE min_size_{};
};

}  // namespace noctavo::shell
