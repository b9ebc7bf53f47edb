// The page controller: loads the first state, builds the page once, binds the
// controls, keeps PageState and redraws parts of the page from it.
import { page_text } from "./texts.js";
import { icon } from "./icons.js";
import { collect_refs, escape_html } from "./html.js";
import { deep_copy } from "./settings_defaults.js";
import { TABS, load_open_tab, store_open_tab } from "./tab_memory.js";
import { visible_timers } from "./visible_timers.js";
import { build_home, bind_home, render_home, watch_chip_labels } from "./tabs/home.js";
import { build_auto, bind_auto, render_auto, render_auto_telemetry } from "./tabs/auto.js";
import {
  build_settings,
  bind_settings,
  render_settings,
  render_settings_telemetry,
  render_stats,
  install_recorder,
} from "./tabs/settings.js";

export const UPDATE_CHECK_DELAY_MS = 5000;
export const STATS_INTERVAL_MS = 60000;
export const COUNTDOWN_INTERVAL_MS = 1000;
export const STATS_DAYS = 7;

const TAB_ICONS = { home: "home", auto: "wand", settings: "gear" };
const TAB_LABELS = { home: "tabHome", auto: "tabAuto", settings: "tabSettings" };

// Whatever a failed call hands over becomes the text the user reads.
export function error_text(error) {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

function build_page(lang, os, open_tab) {
  const t = (key) => escape_html(page_text(lang, key));
  const panels = { home: build_home(lang, os), auto: build_auto(lang, os), settings: build_settings(lang, os) };
  const panel_markup = TABS.map(
    (tab) =>
      `<main class="panel" role="tabpanel" id="panel-${tab}" aria-labelledby="tab-${tab}" tabindex="-1" data-ref="panel-${tab}">${panels[tab]}</main>`,
  ).join("");
  const tab_markup = TABS.map(
    (tab) =>
      `<button type="button" class="tab" role="tab" id="tab-${tab}" data-tab="${tab}" aria-controls="panel-${tab}" aria-selected="false" tabindex="-1">${icon(TAB_ICONS[tab])}<span>${t(TAB_LABELS[tab])}</span></button>`,
  ).join("");
  return `<div class="app" data-ref="app" data-os="${escape_html(os)}" data-tone="off" data-tab="${open_tab}">
<header class="titlebar">
  <div class="brand"><span class="logo">${icon("eye")}</span><h1>Noctavo</h1></div>
  <span class="live" aria-hidden="true"></span>
  <button type="button" class="icon-btn" data-ref="tray" title="${t("toTray")}" aria-label="${t("toTray")}">${icon("minus")}</button>
</header>
${panel_markup}
<nav class="tabs" role="tablist" aria-label="Noctavo" data-ref="tabs">${tab_markup}</nav>
</div>`;
}

export async function mount_app(root, backend, options = {}) {
  const lang = options.lang ?? "en";
  const os = options.os ?? "windows";
  const clock = options.clock ?? (() => Date.now());

  const [snapshot, settings, info, autostart_on] = await Promise.all([
    backend.getState(),
    backend.getSettings(),
    backend.systemInfo(),
    backend.autostartEnabled().then(
      (on) => on === true,
      () => false,
    ),
  ]);

  const state = {
    snapshot,
    settings,
    info,
    autostart_on,
    readings: { netBytesPerSec: 0, onAc: null, batteryPct: null },
    selected_minutes: settings.lastMinutes ?? null,
    open_tab: load_open_tab(),
    home_error: "",
    settings_error: "",
    // The last failed save included a change made on the Automatic tab, whose
    // own banner then shows the error too.
    settings_error_auto: false,
    profile_error: "",
    recording: false,
    running_list: [],
    installed_names: [],
    apps_loaded: false,
    notice_text: "",
    update_version: null,
    installing: false,
    stats_rows: [],
    volume_names: [],
    volumes_loaded: false,
  };

  root.innerHTML = build_page(lang, os, state.open_tab);
  const refs = collect_refs(root);

  const ctx = { state, refs, backend, lang, os, clock, error_text };

  ctx.render_tabs = () => {
    const app = refs.app;
    if (app.dataset.tab !== state.open_tab) app.dataset.tab = state.open_tab;
    for (const button of refs.tabs.querySelectorAll(".tab")) {
      const open = button.dataset.tab === state.open_tab;
      button.setAttribute("aria-selected", open ? "true" : "false");
      button.tabIndex = open ? 0 : -1;
    }
    for (const tab of TABS) refs["panel-" + tab].hidden = tab !== state.open_tab;
  };
  ctx.render_home = () => render_home(ctx);
  ctx.render_auto = () => render_auto(ctx);
  ctx.render_settings = () => render_settings(ctx);
  ctx.render_telemetry = () => {
    render_auto_telemetry(ctx);
    render_settings_telemetry(ctx);
  };
  ctx.render_stats = () => render_stats(ctx);
  ctx.render_all = () => {
    ctx.render_tabs();
    ctx.render_home();
    ctx.render_auto();
    ctx.render_settings();
    ctx.render_telemetry();
    ctx.render_stats();
  };

  ctx.run_session_call = async (call) => {
    try {
      state.snapshot = await call;
      state.home_error = "";
    } catch (error) {
      state.home_error = error_text(error);
    }
    ctx.render_home();
  };

  // Settings changes are serialised: while one save is unanswered, later
  // changes wait and are then applied together to the record that answer
  // brought back. Each save therefore starts from what the native side really
  // stored, so no change overwrites another and none is dropped. Until they
  // are answered, the page shows the stored settings with the waiting changes
  // applied, so a redraw in between never undoes what the user just did.
  let queued = [];
  let in_flight = [];
  ctx.shown_settings = () => {
    if (in_flight.length === 0 && queued.length === 0) return state.settings;
    const view = deep_copy(state.settings);
    for (const { change } of [...in_flight, ...queued]) change(view);
    return view;
  };
  // `origin` names the tab the user changed the setting on.
  ctx.save_settings_change = (change, origin = "settings") =>
    new Promise((resolve) => {
      queued.push({ change, origin, resolve });
      if (in_flight.length === 0) pump_saves();
    });
  async function pump_saves() {
    while (queued.length > 0) {
      in_flight = queued;
      queued = [];
      const copy = deep_copy(state.settings);
      for (const { change } of in_flight) change(copy);
      let failed = false;
      try {
        state.settings = await backend.saveSettings(copy);
        state.settings_error = "";
        state.settings_error_auto = false;
      } catch (error) {
        state.settings_error = page_text(lang, "saveError", { e: error_text(error) });
        state.settings_error_auto = in_flight.some((item) => item.origin === "auto");
        failed = true;
      }
      const done = in_flight;
      in_flight = [];
      if (failed || queued.length === 0) {
        ctx.render_auto();
        ctx.render_settings();
        ctx.render_home();
      }
      for (const { resolve } of done) resolve(!failed);
    }
  }

  ctx.refresh_apps = async () => {
    const [running, installed] = await Promise.all([
      backend.runningApps().catch(() => []),
      backend.installedApps().catch(() => []),
    ]);
    state.running_list = Array.isArray(running) ? running : [];
    state.installed_names = Array.isArray(installed) ? installed : [];
    state.apps_loaded = true;
    ctx.render_auto();
  };
  ctx.refresh_volumes = async () => {
    const names = await backend.listVolumes().catch(() => []);
    state.volume_names = Array.isArray(names) ? names : [];
    state.volumes_loaded = true;
    ctx.render_auto();
  };
  ctx.refresh_stats = async () => {
    const rows = await backend.getStats(STATS_DAYS).catch(() => []);
    state.stats_rows = Array.isArray(rows) ? rows : [];
    ctx.render_stats();
  };

  function load_for_tab(tab) {
    if (tab === "auto") {
      if (state.settings.apps?.enabled) ctx.refresh_apps();
      if (state.settings.devices?.enabled) ctx.refresh_volumes();
    } else if (tab === "settings") {
      ctx.refresh_stats();
    }
  }

  ctx.select_tab = (tab, move_focus) => {
    state.open_tab = tab;
    store_open_tab(tab);
    ctx.render_tabs();
    if (move_focus) refs.tabs.querySelector(`.tab[data-tab="${tab}"]`)?.focus();
    load_for_tab(tab);
  };

  refs.tabs.addEventListener("click", (event) => {
    const button = event.target.closest(".tab");
    if (button) ctx.select_tab(button.dataset.tab, false);
  });
  refs.tabs.addEventListener("keydown", (event) => {
    const index = TABS.indexOf(state.open_tab);
    let next;
    if (event.key === "ArrowRight") next = (index + 1) % TABS.length;
    else if (event.key === "ArrowLeft") next = (index - 1 + TABS.length) % TABS.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = TABS.length - 1;
    else return;
    event.preventDefault();
    ctx.select_tab(TABS[next], true);
  });
  refs.tray.addEventListener("click", () => {
    backend.hideToTray();
  });

  bind_home(ctx);
  bind_auto(ctx);
  bind_settings(ctx);
  const remove_recorder = install_recorder(ctx);
  const stop_chip_fit = watch_chip_labels(refs.chips);

  const subscriptions = [];
  // Every timer stops while the page is hidden and catches up when it is seen again.
  const clocks = visible_timers(root.ownerDocument, clock);
  const none = () => {};
  const timers = { update: none, stats: none, countdown: none };
  let destroyed = false;
  ctx.destroy = () => {
    if (destroyed) return;
    destroyed = true;
    timers.countdown();
    timers.update();
    remove_recorder();
    stop_chip_fit();
    for (const end of subscriptions) Promise.resolve().then(end).catch(() => {});
    timers.stats();
    clocks.stop();
  };

  subscriptions.push(
    await backend.onState((payload) => {
      state.snapshot = payload;
      ctx.render_home();
      backend.getSettings().then(
        (fresh) => {
          state.settings.lastMinutes = fresh.lastMinutes ?? null;
          if (state.snapshot.manual) state.selected_minutes = state.settings.lastMinutes;
          ctx.render_home();
        },
        () => {},
      );
    }),
  );

  timers.update = clocks.once(UPDATE_CHECK_DELAY_MS, () => {
    backend.checkUpdate().then(
      (version) => {
        state.update_version = version ?? null;
        ctx.render_home();
      },
      () => {},
    );
  });

  subscriptions.push(
    await backend.onNotice((text) => {
      state.notice_text = String(text ?? "");
      ctx.render_home();
    }),
  );
  subscriptions.push(
    await backend.onTelemetry((readings) => {
      state.readings = readings;
      ctx.render_telemetry();
    }),
  );

  timers.stats = clocks.every(STATS_INTERVAL_MS, () => {
    if (state.open_tab === "settings") ctx.refresh_stats();
  });
  timers.countdown = clocks.every(COUNTDOWN_INTERVAL_MS, () => {
    if (state.snapshot.manual && state.snapshot.untilMs !== null && state.snapshot.untilMs !== undefined) {
      ctx.render_home();
    }
  });

  // Every start-up subscription is in place: what follows is the first full render.
  backend.markMounted?.();
  ctx.render_all();
  load_for_tab(state.open_tab);

  return { render: ctx.render_all, destroy: ctx.destroy };
}
