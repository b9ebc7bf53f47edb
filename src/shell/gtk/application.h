#pragma once
// The application shell: a GApplication that is the single-instance guard and runs the
// event loop, and the window "main", whose page lives in a process of its own (PageHost).
// Start-up and the end of the program both go through here. The program's own logic
// comes in through the hooks; this file knows nothing of sessions or settings.
#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "handles/glib.h"
#include "shell/gtk/page_host.h"

namespace noctavo::shell {

class Application {
public:
    struct Hooks {
        // Runs once, in the first instance, when the loop starts; an error text ends the
        // program. GTK is not started yet: the hook starts it (start_toolkit) once the
        // tray, which does not need it, is up.
        std::function<std::optional<std::string>(Application&, const std::vector<std::string>& args)> setup;
        // A second launch handed over its arguments (program path first) and directory.
        std::function<void(Application&, const std::vector<std::string>& args, const std::string& cwd)> second_instance;
    };

    Application(std::string app_id, PageHost::Config page, Hooks hooks);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the shell until the program ends; the process's exit code. A second launch
    // returns here once the first instance has taken its arguments. A launch that may not
    // be the first (`may_be_first` false: another process holds the instance lock) hands
    // its arguments over; should that fail (nobody owns the bus name after all, or the
    // owner ended before it took them), `take_over` tries the lock again. With the lock,
    // this launch runs as the first instance; without it, it ends with 1 and one line.
    int run(int argc, char** argv, bool may_be_first, const std::function<bool()>& take_over);

    // Ends the event loop; run() then returns `exit_code`. Any thread.
    void quit(int exit_code);

    // The window "main". Main thread.
    void show_main_window() { page_.show(); }
    void hide_main_window() { page_.hide(); }
    PageHost& page() { return page_; }
    GApplication* gapplication() { return app_.get(); }

private:
    // A GApplication of its own, whose command lines come to on_command_line.
    void make_gapplication();
    // Hands the arguments to the name's owner: its exit status, or none when they did not
    // reach it.
    std::optional<int> hand_over(std::vector<char*>& shielded);
    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);

    std::string app_id_;
    Hooks hooks_;
    GObjectPtr<GApplication> app_;
    PageHost page_;
    bool set_up_ = false;
    std::atomic<int> exit_code_{0};
};

}  // namespace noctavo::shell
