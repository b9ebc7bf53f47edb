#define G_LOG_DOMAIN "Noctavo"
#include "program.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/base/process.h"
#include "core/commands/autostart.h"
#include "core/commands/commands.h"
#include "core/commands/startup_steps.h"
#include "core/commands/user_actions.h"
#include "core/page/asset_server.h"
#include "core/page/context_startup.h"
#include "core/page/grants.h"
#include "core/ports/app_paths.h"
#include "core/ports/platform.h"
#include "core/ports/thread_runner.h"
#include "core/session/app_state.h"
#include "core/session/engine.h"
#include "core/tray/tray_refresh.h"
#include "shell/application.h"
#include "shell/desktop_tray.h"
#include "shell/instance_lock.h"
#include "shell/page/toolkit.h"
#include "shell/page_events.h"
#include "shell/quit_signals.h"
#include "shell/shell_services.h"
#include "shell/sibling_program.h"
#include "shell/tray_registry.h"
#include "shell/x11_hotkeys.h"
#include "update/update_process.h"

namespace noctavo::shell {

namespace {

// Everything the running program keeps. It lives until the process ends: callbacks,
// the engine thread and detached action threads reach it at any time.
struct Program {
    AppContext context;
    std::unique_ptr<Application> app;
    std::shared_ptr<TrayRegistry> trays = std::make_shared<TrayRegistry>();
    std::unique_ptr<GtkShellServices> services;
    std::unique_ptr<CommandContext> commands;  // set once the handle exists
    DesktopTrayFactory tray_factory;
    std::unique_ptr<QuitSignals> quit_signals;
};

WindowSpec window_spec(const AppContext& context) {
    const WindowConfig& w = context.window;
    WindowSpec spec;
    spec.title = w.title;
    spec.width = static_cast<int>(w.inner_size.width);
    spec.height = static_cast<int>(w.inner_size.height);
    if (w.min_inner_size) {
        spec.min_width = static_cast<int>(w.min_inner_size->width);
        spec.min_height = static_cast<int>(w.min_inner_size->height);
    }
    spec.centered = w.centered;
    spec.resizable = w.resizable;
    if (context.default_window_icon) spec.icon_png = *context.default_window_icon;
    // The installed application icon (share/icons/hicolor) goes by the identifier.
    spec.icon_name = context.package.identifier;
    return spec;
}

PageSite page_site(const AppContext& context) {
    PageSite site;
    const auto data = app_data_dir(context.package.identifier);
    const auto cache = app_cache_dir(context.package.identifier);
    // The web view's own files (local storage) sit beside the program's, as its identifier's.
    site.data_dir = data ? *data + "/webview" : std::string();
    site.cache_dir = cache ? *cache : std::string();
    site.start_path = "/" + context.window.url;
#ifndef NDEBUG
    site.developer_tools = true;
#endif
    return site;
}

// The window "main": its page's process, where it finds the page, and who may call what.
PageHost::Config page_config(Program& program) {
    const AppContext& context = program.context;
    PageHost::Config config;
    config.program = sibling_program(kPageProgramName);
    config.window_class = context.package.identifier;
    config.window = window_spec(context);
    config.site = page_site(context);
    config.assets = [&context](std::string_view path) -> std::optional<AssetAnswer> {
        auto served = serve_asset(context, path);
        if (!served) return std::nullopt;
        return AssetAnswer{std::move(served->body), std::move(served->content_type),
                           std::move(served->content_security_policy)};
    };
    config.gate = [&context](std::string_view command, bool embedded) -> std::optional<std::string> {
        const CommandCheck check = check_command(context.grants, kMainWindowLabel, embedded, command);
        if (check.allowed) return std::nullopt;
        return check.error;
    };
    config.commands = [&program](const std::string& command, const nlohmann::json& args, PageBridge::Reply done) {
        if (!program.commands) {
            done(CommandReply::failure("Noctavo is still starting"));
            return;
        }
        invoke_handler(*program.commands, command, args, done);
    };
    config.release_delay = page_release_delay_from_environment();
    return config;
}

// set-up: the tray first, since it is what the person sees of a program that starts in
// the tray, then the toolkit and everything else.
std::optional<std::string> setup(Program& program, const std::vector<std::string>& args) {
    Application& app = *program.app;
    // The shell's facilities exist only in the first instance: a second launch hands over
    // its command line before anything here looks at the system.
    PlatformServices platform = make_platform();
    const bool packaged = platform.autostart->packaged();
    program.services = std::make_unique<GtkShellServices>(
        app, platform.autostart, platform.installer,
        update::update_config(program.context, packaged, platform.update_package_key),
        sibling_program(update::kUpdateProgramName));
    // The application handle, with the desktop services of this platform.
    AppHandle handle(
        platform_desktop(platform, std::make_shared<PageEventSink>(app), program.trays, platform.notifier));
    program.commands = std::make_unique<CommandContext>(
        CommandContext{handle, program.services.get(), program.context.package.version_text, platform.os_name});
    const CommandContext& commands = *program.commands;

    // The settings and the session, then the tray icon with the first menu: they are all
    // it needs. Its item registers with the panel at once.
    const std::string identifier = program.context.package.identifier;
    const DataFolder data_folder = [identifier] { return app_data_dir(identifier); };
    auto first = load_first_state(data_folder, platform.keep_awake);
    if (!first) return first.error();
    auto created = program.tray_factory.create(main_tray_description(commands, *first));
    if (!created) return created.error();
    program.trays->add(std::string(kMainTrayId), std::move(*created));
    g_debug("tray created");
    program.services->set_on_installer_started([&program] {
        program.trays->remove(kMainTrayId);
        program.app->hide_main_window();
        end_process(0);
    });

    // GTK, for the shortcut, the fallback tray icon and its menus. Without a display the
    // program still runs in a panel's tray, without a shortcut or a window.
    if (!start_toolkit()) log_line("no display: the shortcut and the window are not available");

    // The shortcut facility, then the rest of the shared state, registered for the life
    // of the process; without a shortcut the program still runs.
    program.services->set_hotkeys(make_x11_hotkeys([handle](HotkeyState state) { on_hotkey(handle, state); }));
    auto fullscreen = load_app_state(handle, data_folder, std::move(*first), std::move(platform.sensors),
                                     program.services->hotkeys());
    if (!fullscreen) return fullscreen.error();
    program.services->set_fullscreen_supported(*fullscreen);

    // A logout, a shutdown, Ctrl+C or the session bus going away ends the program as its
    // "Quit" does, and a coming shutdown saves the statistics first.
    program.quit_signals = std::make_unique<QuitSignals>(
        app.gapplication(), QuitSignals::Hooks{.quit = [&commands] { quit_app(commands); },
                                               .save_stats = [handle] { save_stats_now(handle); }});

    // The command line. The window opens only for a start that asks for neither a verb
    // nor the tray alone: the page's process starts then, and not before.
    const bool show_window = !apply_command_line(commands, args, program.services->autostart());

    // The engine thread, never joined.
    spawn_detached([handle] { engine_loop(handle); });

    if (show_window) app.show_main_window();
    // Tests wait for this mark before they send the signals set-up has taken over.
    g_debug("set up");
    return std::nullopt;
}

}  // namespace

int run(int argc, char** argv) {
    // While the process has one thread: GTK starts later, after the tray, when the bus
    // connections have threads of their own.
    switch_gl_probe_off();
    auto* program = new Program;
    program->context = obtain_context_or_exit(embedded_page(), run_on_stacked_thread);

    Application::Hooks hooks;
    hooks.setup = [program](Application&, const std::vector<std::string>& args) { return setup(*program, args); };
    hooks.second_instance = [program](Application&, const std::vector<std::string>& args, const std::string& cwd) {
        if (program->commands) on_second_instance(*program->commands, args, cwd);
    };

    try {
        program->app =
            std::make_unique<Application>(program->context.package.identifier, page_config(*program), std::move(hooks));
    } catch (const std::exception& e) {
        log_line(std::string("could not start the shell: ") + e.what());
        return 1;
    }
    // GApplication only tells a second launch from the first on one session bus.
    const UniqueFd instance_lock =
        guard_single_instance(program->context.package.identifier, app_data_dir(program->context.package.identifier));
    // The program object is never freed: the engine thread and detached threads use it
    // until the process ends. That end comes here, without the static destructors that
    // a return from main would run while the engine thread may still be ticking.
    end_process(program->app->run(argc, argv));
}

}  // namespace noctavo::shell
