#include "shell/windows/main_window.h"

#include <algorithm>

#include "shell/windows/icon_image.h"
#include "win32/text.h"

namespace noctavo::shell {
namespace {

constexpr const wchar_t* kWindowClass = L"NoctavoMainWindow";
constexpr int kMargin = 16;

// The outer size of a window whose client area is `width` x `height`.
SIZE outer_size(int width, int height, DWORD style) {
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowConfig& config) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    std::unique_ptr<MainWindow> window(new MainWindow);
    window->icon_ = application_icon();

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &MainWindow::procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return fail("could not register the window class: " + win32::last_error_text());
    }

    const DWORD style = WS_OVERLAPPEDWINDOW;
    const SIZE size =
        outer_size(static_cast<int>(config.inner_size.width), static_cast<int>(config.inner_size.height), style);
    if (config.min_inner_size) {
        window->min_size_ = outer_size(static_cast<int>(config.min_inner_size->width),
                                       static_cast<int>(config.min_inner_size->height), style);
    }
    // Centred on the work area of the primary screen.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + std::max(0L, (work.right - work.left - size.cx) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - size.cy) / 2);

    const HWND hwnd = CreateWindowExW(0, kWindowClass, win32::widen(config.title).c_str(), style, x, y, size.cx,
                                      size.cy, nullptr, nullptr, instance, window.get());
    if (hwnd == nullptr) return fail("could not create the window: " + win32::last_error_text());
    window->window_ = hwnd;
    if (window->icon_) {
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_.get()));
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->icon_.get()));
    }
    window->text_ = CreateWindowExW(0, L"STATIC", win32::widen(kNoPageText).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                                    kMargin, kMargin, 0, 0, hwnd, nullptr, instance, nullptr);
    SendMessageW(window->text_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    RECT client{};
    GetClientRect(hwnd, &client);
    MoveWindow(window->text_, kMargin, kMargin, client.right - 2 * kMargin, client.bottom - 2 * kMargin, FALSE);
    return window;
}

MainWindow::~MainWindow() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void MainWindow::show() {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

void MainWindow::hide() { ShowWindow(window_, SW_HIDE); }

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ == nullptr) return DefWindowProcW(window, message, w, l);
    return self->on_message(message, w, l);
}

LRESULT MainWindow::on_message(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CLOSE:
            // The program lives on in the tray: closing hides.
            hide();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(l);
            if (min_size_.cx > 0) limits->ptMinTrackSize = POINT{min_size_.cx, min_size_.cy};
            return 0;
        }
        case WM_SIZE:
            if (text_ != nullptr) {
                MoveWindow(text_, kMargin, kMargin, std::max(0, LOWORD(l) - 2 * kMargin),
                           std::max(0, HIWORD(l) - 2 * kMargin), TRUE);
            }
            return 0;
        default:
            return DefWindowProcW(window_, message, w, l);
    }
}

}  // namespace noctavo::shell
