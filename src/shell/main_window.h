#pragma once
// The one window, "main": a GTK window around the page view. A close request hides it;
// the program goes on in the tray.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "handles/glib.h"
#include "shell/page_view.h"

namespace noctavo::shell {

inline constexpr const char* kMainWindowLabel = "main";

struct WindowSpec {
    std::string title;
    int width = 0, height = 0;          // inner size, logical pixels
    int min_width = 0, min_height = 0;  // 0: no minimum
    bool centered = true;
    bool resizable = true;
    std::vector<std::uint8_t> icon_png;  // empty: the themed icon `icon_name`, if installed
    std::string icon_name;
};

class MainWindow {
public:
    MainWindow(GtkApplication* app, const WindowSpec& spec);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* window() const { return window_.get(); }
    // Puts the page into the window (shown only when the window is).
    void set_content(GtkWidget* content);
    // Restore from minimised, show, bring to the foreground; each step runs regardless.
    void show();
    void hide();
    bool visible() const;

private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);
    GObjectPtr<GtkWindow> window_;
};

}  // namespace noctavo::shell
