#define G_LOG_DOMAIN "Noctavo"
#include "shell/application.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/log.h"
#include "core/base/process.h"
#include "core/page/grants.h"
#include "shell/main_thread.h"
#include "shell/shielded_arguments.h"

namespace noctavo::shell {

Application::Application(std::string app_id, WindowSpec window, PageOptions page, Hooks hooks)
    : app_id_(std::move(app_id)),
      window_spec_(std::move(window)),
      page_options_(std::move(page)),
      hooks_(std::move(hooks)) {
    // The guard is GApplication's unique bus name on the session bus: a second launch
    // finds the name taken, hands its command line to the owner over D-Bus and ends with
    // the exit status the owner gives it, before GTK is even initialised.
    app_ = adopt_object(gtk_application_new(app_id_.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    // The window's class, which the desktop entry's StartupWMClass names.
    g_set_prgname(app_id_.c_str());
    g_signal_connect(app_.get(), "command-line", G_CALLBACK(&Application::on_command_line), this);
}

Application::~Application() {
    bridge_.reset();
    window_.reset();
    page_.reset();
    g_signal_handlers_disconnect_by_data(app_.get(), this);
}

int Application::run(int argc, char** argv) {
    std::vector<char*> shielded = shielded_arguments(argc, argv);
    const int status =
        g_application_run(G_APPLICATION(app_.get()), static_cast<int>(shielded.size()) - 1, shielded.data());
    if (!set_up_) return status;  // a second launch, or a failure before the window
    return exit_code_.load();
}

void Application::quit(int exit_code) {
    exit_code_.store(exit_code);
    run_on_main([this] { g_application_quit(G_APPLICATION(app_.get())); });
}

void Application::show_main_window() {
    if (window_) window_->show();
}

void Application::hide_main_window() {
    if (window_) window_->hide();
}

void Application::emit(std::string event, std::string payload_json) {
    run_on_main([this, event = std::move(event), payload = std::move(payload_json)] {
        if (bridge_) bridge_->emit(event, payload);
    });
}

void Application::create_window() {
    window_ = std::make_unique<MainWindow>(app_.get(), window_spec_);
    window_->show();
}

void Application::attach_page() {
    page_ = std::make_unique<PageView>(page_options_, [this](const std::string& json, bool embedded) {
        // The page subscribes to "telemetry" last, right before its first full render: the
        // start-up benchmark reads this mark (G_MESSAGES_DEBUG=Noctavo).
        if (!page_mounted_ && json.find(kEventSubscribe) != std::string::npos &&
            json.find("\"telemetry\"") != std::string::npos) {
            page_mounted_ = true;
            g_debug("page mounted");
        }
        if (bridge_) bridge_->on_message(json, embedded);
    });
    bridge_ = std::make_unique<PageBridge>(hooks_.gate, hooks_.commands,
                                           [this](const std::string& script) { page_->run_script(script); });
    g_signal_connect(page_->widget(), "load-changed", G_CALLBACK(&Application::on_load_changed), this);
    window_->set_content(page_->widget());
    page_->load();
}

void Application::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* app = static_cast<Application*>(self);
    if (event == WEBKIT_LOAD_STARTED && app->bridge_) app->bridge_->reset();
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
    // The program lives in the tray as much as in its window: hold the application so
    // that a hidden window does not end the loop.
    g_application_hold(G_APPLICATION(self->app_.get()));
    self->create_window();
    if (self->hooks_.setup) {
        if (auto error = self->hooks_.setup(*self, args)) {
            log_line("start-up failed: " + *error);
            end_process(1);
        }
    }
    // The web view comes after set-up: building it costs more than the whole of set-up,
    // and the tray should not wait for it. The window is already there and visible.
    self->attach_page();
    return 0;
}

}  // namespace noctavo::shell
