// A stand-in for the program's native end, run in the page before its scripts
// (together with the shell's own injected bridge script). It answers the
// protocol of src/shell/PROTOCOL.md from in-page state that tests can steer
// through window.__fakeShell.
(() => {
  const config = window.__fakeShellConfig ?? {};
  const state = {
    snapshot: {
      active: false, manual: false, untilMs: null, durationMs: null, keepDisplay: true,
      auto: { reasons: [], block: null, matchedApp: null, matchedDevice: null },
    },
    settings: config.settings,
    stats: config.stats ?? [],
    update: config.update ?? null,
    autostart: config.autostart ?? false,
    autostartFails: config.autostartFails ?? null,
    installError: config.installError ?? "Already up to date",
    saveError: null,
  };
  const listeners = new Map();
  let next_listener = 1;
  const calls = [];
  const held = [];
  // The events listened to when the page marked its mount, one entry per mark.
  const mounts = [];

  function reply(id, ok, body) {
    const message = ok ? { kind: "reply", id, ok: true, value: body } : { kind: "reply", id, ok: false, error: body };
    const text = JSON.stringify(message);
    // The native side evaluates script text; replies arrive as fresh objects.
    setTimeout(() => window.__noctavoBridge.receive(JSON.parse(text)), 0);
  }

  const commands = {
    get_state: () => state.snapshot,
    get_settings: () => state.settings,
    system_info: () => ({ os: "linux", version: "1.6.0", fullscreenSupported: config.fullscreenSupported ?? true }),
    autostart_enabled: () => {
      if (state.autostartFails) throw state.autostartFails;
      return state.autostart;
    },
    set_autostart: (args) => (state.autostart = config.autostartStaysOff ? false : args.on),
    save_settings: (args) => {
      if (state.saveError) throw state.saveError;
      state.settings = args.settings;
      return state.settings;
    },
    get_stats: (args) => state.stats.slice(-args.days),
    running_apps: () => [{ name: "OBS Studio", process: "obs64" }],
    installed_apps: () => ["OBS Studio", "Spotify"],
    list_volumes: () => ["Backup"],
    check_update: () => state.update,
    install_update: () => {
      throw state.installError;
    },
    activate: (args) => {
      const m = args.minutes ?? null;
      if (m !== null && (m < 1 || m > 1440)) throw "minutes must be between 1 and 1440";
      state.settings = { ...state.settings, lastMinutes: m };
      state.snapshot = { ...state.snapshot, active: true, manual: true, durationMs: m && m * 60000, untilMs: m && Date.now() + m * 60000 };
      return state.snapshot;
    },
    deactivate: () => (state.snapshot = { ...state.snapshot, active: false, manual: false, untilMs: null, durationMs: null }),
    extend_session: () => {
      throw "nothing to extend";
    },
    open_donate: () => null,
    hide_to_tray: () => null,
    quit_app: () => null,
    "plugin:event|listen": (args) => {
      const id = next_listener++;
      listeners.set(id, args.event);
      return id;
    },
    "plugin:event|unlisten": (args) => {
      listeners.delete(args.listener);
      return null;
    },
  };

  function handle(text) {
    const message = JSON.parse(text);
    calls.push({ cmd: message.cmd, args: message.args });
    const body = commands[message.cmd];
    if (!body) return reply(message.id, false, `Command ${message.cmd} not found`);
    try {
      reply(message.id, true, body(message.args ?? {}) ?? null);
    } catch (error) {
      reply(message.id, false, String(error));
    }
  }

  window.webkit = {
    messageHandlers: {
      noctavo: {
        postMessage(text) {
          if (typeof text !== "string") throw new Error("the bridge sends texts");
          const cmd = JSON.parse(text).cmd;
          if (cmd === "save_settings" && window.__fakeShell.holdSaves) held.push(text);
          else handle(text);
        },
      },
      noctavoMounted: {
        postMessage() {
          mounts.push([...listeners.values()].sort());
        },
      },
    },
  };

  window.__fakeShell = {
    state,
    calls,
    holdSaves: false,
    releaseSaves() {
      while (held.length) handle(held.shift());
    },
    heldSaves: () => held.length,
    listeners: () => [...listeners.values()],
    mounts: () => mounts,
    emit(event, payload) {
      if (event === "awake-state") state.snapshot = payload;
      for (const [id, name] of listeners) {
        if (name === event) window.__noctavoBridge.receive({ kind: "event", event, listener: id, payload });
      }
    },
  };
})();
