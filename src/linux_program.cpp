#define G_LOG_DOMAIN "Noctavo"
#include "program.h"

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/context_startup.h"
#include "core/base/process.h"
#include "core/commands/user_actions.h"
#include "core/ports/app_paths.h"
#include "core/ports/platform.h"
#include "core/ports/thread_runner.h"
#include "core/startup/setup.h"
#include "page_process/toolkit.h"
#include "shell/gtk/application.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/instance_lock.h"
#include "shell/gtk/page_config.h"
#include "shell/gtk/sibling_program.h"
#include "shell/gtk/update_process_run.h"
#include "update/update_process.h"
#include "update_test_hooks.h"

namespace noctavo::shell {

namespace {

// Everything the running program keeps. It lives until the process ends: callbacks,
// the engine thread and detached action threads reach it at any time.
struct Program {
    AppContext context;
    std::unique_ptr<Application> app;
    std::unique_ptr<GtkShell> shell;
    std::unique_ptr<RunningApp> running;  // once set-up is done
};

}  // namespace

int run(int argc, char** argv) {
    // While the process has one thread: GTK starts later, after the tray, when the bus
    // connections have threads of their own.
    switch_gl_probe_off();
    auto* program = new Program;
    program->context = obtain_context_or_exit(embedded_page(), run_on_stacked_thread);

    Application::Hooks hooks;
    hooks.setup = [program](Application& app, const std::vector<std::string>& args) -> std::optional<std::string> {
        // The platform's facilities exist only in the first instance: a second launch hands
        // over its command line before anything here looks at the system.
        PlatformServices platform = make_platform();
        auto updates =
            update::update_config(program->context, platform.autostart->packaged(), platform.update_package_key);
        override_update_source(updates);
        program->shell =
            std::make_unique<GtkShell>(app, std::make_shared<ProcessUpdater>(helper_program(update::kUpdateProgramName),
                                                                             std::move(updates), platform.installer));
        auto running = setup(*program->shell, std::move(platform), program->context, args);
        if (!running) return running.error();
        program->running = std::move(*running);
        program->running->commands.updates->watch(page_memory_watch(app.page().keeper()));
        // Tests wait for this mark before they send the signals set-up has taken over.
        g_debug("set up");
        return std::nullopt;
    };
    hooks.second_instance = [program](Application&, const std::vector<std::string>& args, const std::string& cwd) {
        if (program->running) on_second_instance(program->running->commands, args, cwd);
    };
    program->app =
        std::make_unique<Application>(program->context.package.identifier,
                                      page_config(program->context, page_commands(program->running)), std::move(hooks));
    // GApplication only tells a second launch from the first on one session bus.
    const Result<std::string> data_dir = app_data_dir(program->context.package.identifier);
    InstanceRole role = guard_single_instance(program->context.package.identifier, data_dir);
    // The program object is never freed: the engine thread and detached threads use it
    // until the process ends. That end comes here, without the static destructors that
    // a return from main would run while the engine thread may still be ticking.
    end_process(program->app->run(argc, argv, role.first(),
                                  [&role, &data_dir] { return take_over_instance_lock(role, data_dir); }));
}

}  // namespace noctavo::shell

// The process entry.
int main(int argc, char** argv) { return noctavo::shell::run(argc, argv); }
