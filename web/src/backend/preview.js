// An in-memory stand-in for the program, used when the page is opened outside
// it (a plain browser, the page tests). It never pushes events.
import { default_settings, deep_copy } from "../settings_defaults.js";

const RUNNING_APPS = [
  { name: "Google Chrome", process: "chrome" },
  { name: "Microsoft Teams", process: "ms-teams" },
  { name: "OBS Studio", process: "obs64" },
];
const INSTALLED_APPS = ["Google Chrome", "Microsoft Teams", "OBS Studio", "Spotify", "Visual Studio Code"];
const DRIVES = ["Backup", "USB Stick"];

export function preview_backend(clock = () => Date.now(), os = "windows") {
  const session = {
    active: false,
    manual: false,
    untilMs: null,
    durationMs: null,
    keepDisplay: true,
    auto: { reasons: [], block: null, matchedApp: null, matchedDevice: null },
  };
  let settings = default_settings();
  let autostart = false;
  const stats = [];
  const subscribers = { state: new Set(), notice: new Set(), telemetry: new Set() };

  const answer = (value) => Promise.resolve(deep_copy(value));

  function derive_active() {
    session.active = session.manual || session.auto.reasons.length > 0;
    if (session.auto.block !== null) session.active = false;
  }

  function subscribe(set, callback) {
    set.add(callback);
    return Promise.resolve(() => {
      set.delete(callback);
    });
  }

  return {
    getState: () => answer(session),
    activate(minutes) {
      const m = minutes ?? null;
      const duration = m === null ? null : m * 60000;
      settings.lastMinutes = m;
      session.manual = true;
      session.durationMs = duration;
      session.untilMs = duration === null ? null : clock() + duration;
      derive_active();
      return answer(session);
    },
    deactivate() {
      session.manual = false;
      session.untilMs = null;
      session.durationMs = null;
      derive_active();
      return answer(session);
    },
    extendSession(minutes) {
      if (!session.manual || session.untilMs === null) {
        return Promise.reject(new Error("no timed session to extend"));
      }
      const now = clock();
      const remaining = Math.max(0, session.untilMs - now) + minutes * 60000;
      session.untilMs = now + remaining;
      session.durationMs = remaining;
      return answer(session);
    },
    getStats: (days) => answer(stats.slice(-days)),
    listVolumes: () => answer(DRIVES),
    checkUpdate: () => answer(null),
    installUpdate: () => answer(null),
    onNotice: (callback) => subscribe(subscribers.notice, callback),
    getSettings: () => answer(settings),
    saveSettings(next) {
      settings = deep_copy(next);
      session.keepDisplay = settings.keepDisplay;
      return answer(settings);
    },
    runningApps: () => answer(RUNNING_APPS),
    installedApps: () => answer(INSTALLED_APPS),
    systemInfo: () => answer({ os, version: "1.1.0", fullscreenSupported: os === "windows" }),
    onState: (callback) => subscribe(subscribers.state, callback),
    onTelemetry: (callback) => subscribe(subscribers.telemetry, callback),
    autostartEnabled: () => answer(autostart),
    setAutostart(on) {
      autostart = Boolean(on);
      return answer(autostart);
    },
    openDonate: () => answer(null),
    hideToTray: () => answer(null),
    quit: () => answer(null),
    markMounted: () => {},
  };
}
