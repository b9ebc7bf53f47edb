#define G_LOG_DOMAIN "Noctavo"
#include "shell/gtk/application.h"

#include "core/base/log.h"
#include "core/base/process.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/shielded_arguments.h"

namespace noctavo::shell {

Application::Application(std::string app_id, PageHost::Config page, Hooks hooks)
    : app_id_(std::move(app_id)), hooks_(std::move(hooks)), page_(std::move(page)) {
    // The class of the tray's fallback icon and menus, which the desktop entry names.
    g_set_prgname(app_id_.c_str());
    make_gapplication();
}

Application::~Application() { g_signal_handlers_disconnect_by_data(app_.get(), this); }

void Application::make_gapplication() {
    if (app_) g_signal_handlers_disconnect_by_data(app_.get(), this);
    app_.reset();
    // The guard is GApplication's unique bus name on the session bus: a second launch
    // finds the name taken, hands its command line to the owner over D-Bus and ends with
    // the exit status the owner gives it, before anything else starts. The tray's process
    // shows no window of its own, so a plain GApplication does: GTK starts when set-up
    // says so, after the tray.
    app_ = adopt_object(g_application_new(app_id_.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_application_set_default(app_.get());
    g_signal_connect(app_.get(), "command-line", G_CALLBACK(&Application::on_command_line), this);
}

std::optional<int> Application::hand_over(std::vector<char*>& shielded) {
    // The name's owner may have ended since the guard saw it: registering then makes
    // this launch the owner, which it must not be without the lock.
    GErrorOut error;
    if (!g_application_register(app_.get(), nullptr, error.out()) || !g_application_get_is_remote(app_.get())) {
        return std::nullopt;
    }
    const int status = g_application_run(app_.get(), static_cast<int>(shielded.size()) - 1, shielded.data());
    // The running instance answers every command line with 0: anything else is GLib's own
    // failure to deliver it, which it has said.
    if (status != 0) return std::nullopt;
    return status;
}

int Application::run(int argc, char** argv, bool may_be_first, const std::function<bool()>& take_over) {
    std::vector<char*> shielded = shielded_arguments(argc, argv);
    if (!may_be_first) {
        if (std::optional<int> status = hand_over(shielded)) return *status;
        // The instance that held the lock may have ended before it took the command line
        // (it hung, and was killed): its lock is free then, and this launch carries out its
        // verb as the running instance rather than lose it.
        if (!take_over || !take_over()) {
            log_line("already running, and the running instance cannot be reached; this launch ends");
            end_process(1);
        }
        // A GApplication that has tried to be a remote one does not become the owner.
        make_gapplication();
    }
    const int status = g_application_run(app_.get(), static_cast<int>(shielded.size()) - 1, shielded.data());
    if (!set_up_) return status;  // a second launch, or a failure before set-up
    return exit_code_.load();
}

void Application::quit(int exit_code) {
    exit_code_.store(exit_code);
    run_on_main([this] { g_application_quit(app_.get()); });
}

int Application::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self_ptr) {
    auto* self = static_cast<Application*>(self_ptr);
    int argc = 0;
    const GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
    const std::vector<std::string> args = unshielded_arguments({argv.get(), argv.get() + argc});

    if (g_application_command_line_get_is_remote(command_line)) {
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        if (self->set_up_ && self->hooks_.second_instance) self->hooks_.second_instance(*self, args, cwd ? cwd : "");
        return 0;
    }
    if (self->set_up_) return 0;
    self->set_up_ = true;
    // The program lives in the tray: hold the application so that the loop runs without
    // any window.
    g_application_hold(self->app_.get());
    if (self->hooks_.setup) {
        if (auto error = self->hooks_.setup(*self, args)) {
            log_line("start-up failed: " + *error);
            end_process(1);
        }
    }
    return 0;
}

}  // namespace noctavo::shell
