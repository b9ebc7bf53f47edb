// The backend inside the program: every operation is one command or one event
// subscription through the shell interface modules.

// Filled in by the build with the fingerprinted names of the two shell
// modules; in an unbundled run they fall back to the source names.
import { SHELL_CORE, SHELL_EVENT } from "noctavo:shell-modules";

function add_preload(href) {
  const absolute = new URL(href, document.baseURI).href;
  for (const link of document.querySelectorAll('link[rel="modulepreload"]')) {
    if (link.href === absolute) return;
  }
  const link = document.createElement("link");
  link.rel = "modulepreload";
  link.crossOrigin = "anonymous";
  link.href = href;
  document.head.appendChild(link);
}

export async function load_shell_interface() {
  const core = await import(SHELL_CORE.module);
  add_preload(SHELL_EVENT.href);
  add_preload(SHELL_CORE.href);
  const event = await import(SHELL_EVENT.module);
  return { invoke: core.invoke, listen: event.listen, mark_mounted: core.mark_mounted };
}

export function backend_from_interface({ invoke, listen, mark_mounted }) {
  return {
    getState: () => invoke("get_state"),
    activate: (minutes) => invoke("activate", { minutes: minutes ?? null }),
    deactivate: () => invoke("deactivate"),
    extendSession: (minutes) => invoke("extend_session", { minutes }),
    getStats: (days) => invoke("get_stats", { days }),
    listVolumes: () => invoke("list_volumes"),
    checkUpdate: () => invoke("check_update"),
    installUpdate: () => invoke("install_update"),
    onNotice: (callback) => listen("notice", callback),
    getSettings: () => invoke("get_settings"),
    saveSettings: (settings) => invoke("save_settings", { settings }),
    runningApps: () => invoke("running_apps"),
    installedApps: () => invoke("installed_apps"),
    systemInfo: () => invoke("system_info"),
    onState: (callback) => listen("awake-state", callback),
    onTelemetry: (callback) => listen("telemetry", callback),
    autostartEnabled: () => invoke("autostart_enabled"),
    setAutostart: (on) => invoke("set_autostart", { on }),
    openDonate: () => invoke("open_donate"),
    hideToTray: () => invoke("hide_to_tray"),
    quit: () => invoke("quit_app"),
    markMounted: () => mark_mounted?.(),
  };
}

export async function native_bridge() {
  return backend_from_interface(await load_shell_interface());
}
