#pragma once
// The one window, "main": a GTK window around the page view. A close request hides it;
// the program goes on in the tray.
#include <gtk/gtk.h>

#include <functional>

#include "handles/glib.h"
#include "shell/page/page_protocol.h"

namespace noctavo::shell {

class PageWindow {
public:
    // `on_visible` hears every change of whether the window is shown.
    PageWindow(const WindowSpec& spec, std::function<void(bool visible)> on_visible);
    ~PageWindow();
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    GtkWindow* window() const { return window_.get(); }
    // Puts the page into the window (shown only when the window is).
    void set_content(GtkWidget* content);
    // Restore from minimised, show, bring to the foreground; each step runs regardless.
    void show();
    void hide();
    bool visible() const;

private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);
    static gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer self);
    static void on_visible_changed(GObject*, GParamSpec*, gpointer self);
    GObjectPtr<GtkWindow> window_;
    std::function<void(bool)> on_visible_;
    bool centre_pending_ = false;  // a centred window is centred with its frame once mapped
};

}  // namespace noctavo::shell
