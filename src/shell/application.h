#pragma once
// The application shell on GTK: a GtkApplication that is the single-instance guard,
// the window "main" with the page, the page's bridge, and the event loop. The program's
// own logic comes in through the hooks; this file knows nothing of sessions or settings.
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handles/glib.h"
#include "shell/main_window.h"
#include "shell/page_bridge.h"
#include "shell/page_view.h"

namespace noctavo::shell {

class Application {
public:
    struct Hooks {
        // Runs once, on the loop's first event in the first instance, after the window has
        // been created; an error text ends the program.
        std::function<std::optional<std::string>(Application&, const std::vector<std::string>& args)> setup;
        // A second launch handed over its arguments (program path first) and directory.
        std::function<void(Application&, const std::vector<std::string>& args, const std::string& cwd)> second_instance;
        PageBridge::Gate gate;
        PageBridge::Runner commands;
    };

    Application(std::string app_id, WindowSpec window, PageOptions page, Hooks hooks);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the shell until the program ends; the process's exit code. A second launch
    // returns here once the first instance has taken its arguments.
    int run(int argc, char** argv);

    // Ends the event loop; run() then returns `exit_code`. Any thread.
    void quit(int exit_code);

    // The window "main", or null before it exists. Main thread.
    MainWindow* main_window() const { return window_.get(); }
    void show_main_window();
    void hide_main_window();

    // Pushes an event to the page's listeners. Any thread; never waits.
    void emit(std::string event, std::string payload_json);

    GtkApplication* gtk() const { return app_.get(); }

private:
    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    void create_window();
    void attach_page();

    std::string app_id_;
    WindowSpec window_spec_;
    PageOptions page_options_;
    Hooks hooks_;
    GObjectPtr<GtkApplication> app_;
    std::unique_ptr<PageView> page_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<PageBridge> bridge_;
    bool set_up_ = false;
    bool page_mounted_ = false;
    std::atomic<int> exit_code_{0};
};

}  // namespace noctavo::shell
