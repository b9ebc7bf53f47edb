#define G_LOG_DOMAIN "Noctavo"
#include "shell/page/page_window.h"

#include "handles/glib.h"

namespace noctavo::shell {

namespace {

void set_icon_from_png(GtkWindow* window, const std::vector<std::uint8_t>& png) {
    if (png.empty()) return;
    auto loader = adopt_object(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    // An icon that does not decode leaves the window without one; nothing else changes.
    if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        return;
    }
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, pixbuf);
}

}  // namespace

// GTK's list of toplevels holds the window too; the reference of our own keeps it until
// the destructor has destroyed it.
PageWindow::PageWindow(const WindowSpec& spec, std::function<void(bool visible)> on_visible)
    : window_(ref_sink_object(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))), on_visible_(std::move(on_visible)) {
    GtkWindow* window = window_.get();
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
    gtk_window_set_resizable(window, spec.resizable);
    if (spec.min_width > 0 || spec.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = spec.min_width;
        geometry.min_height = spec.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (spec.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (!spec.icon_name.empty()) gtk_window_set_icon_name(window, spec.icon_name.c_str());
    set_icon_from_png(window, spec.icon_png);
    g_signal_connect(window, "delete-event", G_CALLBACK(&PageWindow::on_delete), this);
    g_signal_connect(window, "notify::visible", G_CALLBACK(&PageWindow::on_visible_changed), this);
}

PageWindow::~PageWindow() {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void PageWindow::show() {
    gtk_window_deiconify(window_.get());
    gtk_widget_show_all(GTK_WIDGET(window_.get()));
    gtk_window_present(window_.get());
}

void PageWindow::set_content(GtkWidget* content) {
    gtk_container_add(GTK_CONTAINER(window_.get()), content);
    gtk_widget_show(content);
}

void PageWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_.get())); }

bool PageWindow::visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())); }

gboolean PageWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // Closing never ends the program: refuse the close and hide instead.
    g_debug("close request: the window hides");
    static_cast<PageWindow*>(self)->hide();
    return TRUE;
}

void PageWindow::on_visible_changed(GObject*, GParamSpec*, gpointer self_ptr) {
    auto* self = static_cast<PageWindow*>(self_ptr);
    if (self->on_visible_) self->on_visible_(self->visible());
}

}  // namespace noctavo::shell
