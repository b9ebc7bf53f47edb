// Start-up and wiring of the program on Windows: the configuration on its own thread, the
// single-instance guard (a second launch hands over and ends here), then the Win32 message
// loop on the main thread, whose first piece of work creates the window and runs set-up:
// the state, the tray icon, the command line and the engine thread. The window's page is
// created at its first show (see WebViewPageHost).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/base/process.h"
#include "core/commands/commands.h"
#include "core/commands/startup_steps.h"
#include "core/commands/user_actions.h"
#include "core/page/context_startup.h"
#include "core/ports/app_paths.h"
#include "core/ports/platform.h"
#include "core/ports/thread_runner.h"
#include "core/session/engine.h"
#include "program.h"
#include "shell/tray_registry.h"
#include "shell/windows/main_loop.h"
#include "shell/windows/notify_icon.h"
#include "shell/windows/single_instance.h"
#include "shell/windows/win32_hotkeys.h"
#include "shell/windows/win32_shell_services.h"
#include "update/updater.h"
#include "windows_page.h"

namespace noctavo::shell {
namespace {

// Everything the running program keeps. It lives until the process ends: callbacks, the
// engine thread and detached action threads reach it at any time.
struct Program {
    AppContext context;
    std::unique_ptr<MainLoop> loop;
    std::unique_ptr<InstanceGuard> guard;
    std::shared_ptr<TrayRegistry> trays = std::make_shared<TrayRegistry>();
    std::shared_ptr<BalloonNotifier> notifier;
    std::unique_ptr<Win32ShellServices> services;
    std::unique_ptr<WebViewPageHost> window;
    std::shared_ptr<NotifyIcon> tray;
    std::unique_ptr<CommandContext> commands;  // set once the handle exists
};

std::optional<std::string> setup(Program& program, const std::vector<std::string>& args) {
    PlatformServices platform = make_platform();
    MainLoop& loop = *program.loop;
    program.notifier = std::make_shared<BalloonNotifier>(loop);
    program.services = std::make_unique<Win32ShellServices>(
        loop, platform.autostart, platform.installer,
        update::update_config(program.context, platform.autostart->packaged(), platform.update_package_key));
    program.services->set_window(program.window.get());

    // The application handle, with the desktop services of this platform; notifications
    // are the tray icon's balloons.
    AppHandle handle(platform_desktop(platform, std::make_shared<WebViewEventSink>(*program.window), program.trays,
                                      program.notifier));
    program.commands = std::make_unique<CommandContext>(
        CommandContext{handle, program.services.get(), program.context.package.version_text, platform.os_name});
    const CommandContext& commands = *program.commands;

    // The settings and the session, then the tray icon: it is what a person sees first.
    const std::string identifier = program.context.package.identifier;
    const DataFolder data_folder = [identifier] { return app_data_dir(identifier); };
    auto first = load_first_state(data_folder, std::move(platform.keep_awake));
    if (!first) return first.error();
    auto tray = NotifyIcon::create(main_tray_description(commands, *first));
    if (!tray) return tray.error();
    program.tray = std::move(*tray);
    program.trays->add(std::string(kMainTrayId), std::make_shared<LoopTray>(loop, program.tray));

    // The shortcut facility, then the rest of the shared state.
    auto hotkeys = Win32Hotkeys::create([handle](HotkeyState state) { on_hotkey(handle, state); });
    if (hotkeys) {
        program.services->set_hotkeys(std::move(*hotkeys));
    } else {
        log_line("could not register hotkey: " + hotkeys.error());
    }
    auto fullscreen = load_app_state(handle, data_folder, std::move(*first), std::move(platform.sensors),
                                     program.services->hotkeys());
    if (!fullscreen) return fullscreen.error();
    program.services->set_fullscreen_supported(*fullscreen);

    program.notifier->attach(program.tray);
    program.services->set_on_installer_started([&program] {
        program.trays->remove(kMainTrayId);
        program.tray->remove();
        program.window->hide();
        end_process(0);
    });

    // The command line.
    if (apply_command_line(commands, args, program.services->autostart())) program.window->hide();

    // The engine thread, never joined.
    spawn_detached([handle] { engine_loop(handle); });
    return std::nullopt;
}

}  // namespace

int run(int, char**) {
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
        if (auto handed = hand_over_to_running_instance(program->context.package.identifier, launch); !handed) {
            log_line(handed.error());
            end_process(1);
        }
        end_process(0);
    }
    program->guard = std::make_unique<InstanceGuard>(std::move(**guard));

    try {
        program->loop = std::make_unique<MainLoop>();
    } catch (const std::exception& e) {
        log_line(std::string("error while running Noctavo: ") + e.what());
        return 1;
    }
    if (auto listening = program->guard->listen([program](HandOver hand_over) {
            program->loop->post([program, hand_over = std::move(hand_over)] {
                if (program->commands) on_second_instance(*program->commands, hand_over.args, hand_over.cwd);
            });
        });
        !listening) {
        log_line("error while running Noctavo: " + listening.error());
        return 1;
    }

    // The loop's first piece of work: the window, visible, then set-up.
    program->loop->post([program, args = launch.args] {
        auto window = WebViewPageHost::create(
            windows_page_config(program->context, [program] { return program->commands.get(); }));
        if (!window) {
            log_line("start-up failed: " + window.error());
            end_process(1);
        }
        program->window = std::move(*window);
        program->window->show();
        if (auto error = setup(*program, args)) {
            log_line("start-up failed: " + *error);
            end_process(1);
        }
    });
    // The program object is never freed, and the process ends here without the static
    // destructors a return from main would run while the engine thread may still tick.
    end_process(program->loop->run());
}

}  // namespace noctavo::shell
