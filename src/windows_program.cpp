// Start-up of the program on Windows: the configuration on its own thread, the
// single-instance guard (a second launch hands over and ends here), then the Win32 message
// loop on the main thread, whose first piece of work runs set-up. The window's page is
// created at its first show (see WebViewPageHost).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/context_startup.h"
#include "core/base/log.h"
#include "core/base/process.h"
#include "core/commands/user_actions.h"
#include "core/ports/platform.h"
#include "core/ports/thread_runner.h"
#include "core/startup/setup.h"
#include "program.h"
#include "shell/win32/main_loop.h"
#include "shell/win32/page_config.h"
#include "shell/win32/parent_console.h"
#include "shell/win32/single_instance.h"
#include "shell/win32/thread_updater.h"
#include "shell/win32/win32_shell.h"
#include "update/update_config.h"
#include "update_test_hooks.h"
#include "windows_test_hooks.h"

namespace noctavo::shell {
namespace {

// Everything the running program keeps. It lives until the process ends: callbacks, the
// engine thread and detached action threads reach it at any time.
struct Program {
    AppContext context;
    std::unique_ptr<MainLoop> loop;
    std::unique_ptr<InstanceGuard> guard;
    std::unique_ptr<Win32Shell> shell;
    std::unique_ptr<RunningApp> running;  // once set-up is done
};

// Every end of the program once its shell exists: the tray icon leaves the notification
// area first. The quit steps take it out already (the system may end the process right
// after them, at the session's end or the console's); a second time does nothing.
[[noreturn]] void end_program(Program& program, int code) {
    if (program.shell) program.shell->leave_notification_area();
    end_process(code);
}

// The loop's first piece of work. A failure ends the process.
void start(Program& program, const std::vector<std::string>& args) {
    PlatformServices platform = make_platform();
    auto page = windows_page_config(program.context, page_commands(program.running), platform.language);
    if (const auto delay = page_release_delay_override()) page.release_delay = *delay;
    auto updates = update::update_config(program.context, platform.autostart->packaged(), platform.update_package_key);
    override_update_source(updates);
    auto shell =
        Win32Shell::create(*program.loop, std::move(page),
                           std::make_shared<ThreadUpdater>(*program.loop, std::move(updates), platform.installer));
    if (!shell) {
        log_line("start-up failed: " + shell.error());
        end_process(1);
    }
    program.shell = std::move(*shell);
    auto running = setup(*program.shell, std::move(platform), program.context, args);
    if (!running) {
        log_line("start-up failed: " + running.error());
        end_program(program, 1);
    }
    program.running = std::move(*running);
    program.running->commands.updates->watch(page_memory_watch(program.shell->page().keeper()));
}

}  // namespace

int run(int, char**) {
    attach_parent_console();
    auto* program = new Program;
    program->context = obtain_context_or_exit(embedded_page(), run_on_stacked_thread);
    const HandOver launch = this_launch();

    // A second launch hands its command line to the running instance and ends, before it
    // reads any file or shows anything.
    auto guard = InstanceGuard::claim(program->context.package.identifier);
    if (!guard) {
        log_line("error while running Noctavo: " + guard.error());
        return 1;
    }
    if (!*guard) {
        const Status handed = hand_over_to_running_instance(program->context.package.identifier, launch);
        if (handed) end_process(0);
        // The running instance may have ended before it took the command line (it hung, and
        // was ended): its guard went with it, and this launch carries out its verb as the
        // running instance rather than lose it.
        guard = InstanceGuard::claim(program->context.package.identifier);
        if (!guard || !*guard) {
            log_line(handed.error());
            end_process(1);
        }
    }
    program->guard = std::make_unique<InstanceGuard>(std::move(**guard));

    auto loop = MainLoop::create();
    if (!loop) {
        log_line("error while running Noctavo: " + loop.error());
        return 1;
    }
    program->loop = std::move(*loop);
    if (auto listening = program->guard->listen([program](HandOver hand_over) {
            program->loop->post([program, hand_over = std::move(hand_over)] {
                if (program->running) on_second_instance(program->running->commands, hand_over.args, hand_over.cwd);
            });
        });
        !listening) {
        log_line("error while running Noctavo: " + listening.error());
        return 1;
    }

    program->loop->post([program, args = launch.args] { start(*program, args); });
    // The program object is never freed, and the process ends here without the static
    // destructors a return from main would run while the engine thread may still tick.
    end_program(*program, program->loop->run());
}

}  // namespace noctavo::shell

// The process entry.
int main(int argc, char** argv) { return noctavo::shell::run(argc, argv); }
