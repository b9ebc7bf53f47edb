// The Settings tab: power, display, timer, activity, privacy, shortcut,
// autostart, support and about.
import { page_text, format_stat_duration } from "../texts.js";
import { icon } from "../icons.js";
import { escape_html, set_hidden, set_text } from "../html.js";
import { weekday_names } from "../rules.js";
import { stats_view } from "../stats.js";
import { accelerator_from_key, accelerator_label, MODIFIER_KEYS } from "../shortcut.js";
import { row, select_field, group, set_markup, set_select, set_checked } from "./blocks.js";

export const BATTERY_FLOORS = Object.freeze([10, 15, 20, 30, 50]);
export const WARN_MINUTES = Object.freeze([0, 1, 5, 10, 15]);
export const FINISH_ACTIONS = Object.freeze(["none", "sleep"]);

export function build_settings(lang) {
  const t = (key, values) => escape_html(page_text(lang, key, values));
  const floors = BATTERY_FLOORS.map((p) => [p, p + " %"]);
  const warns = WARN_MINUTES.map((m) => [m, m === 0 ? page_text(lang, "warnOff") : page_text(lang, "warnOption", { n: m })]);
  const finishes = [
    ["none", page_text(lang, "finishNone")],
    ["sleep", page_text(lang, "finishSleep")],
  ];
  return `
<p class="error banner" role="alert" data-ref="settings-error" hidden></p>
${group(
  lang,
  "groupPower",
  `${row(lang, { id: "ac", icon: "plug", title: "onlyAc", desc: "onlyAcDesc" })}
  ${row(lang, { id: "floor", icon: "battery", title: "floor", desc: "floorDesc" })}
  <div class="details" data-ref="floor-details" hidden>${select_field(page_text(lang, "floorLevel"), "floor-pct", floors)}</div>
  <p class="note row-note" data-ref="battery"></p>`,
  "list",
)}
${group(lang, "groupDisplay", row(lang, { id: "display", icon: "monitor", title: "keepDisplay", desc: "keepDisplayDesc" }), "list")}
${group(
  lang,
  "groupTimer",
  `${row(lang, { id: "warn", icon: "clock", title: "warnTitle", desc: "warnDesc", control: select_field("", "warn", warns, { in_row: true }) })}
  ${row(lang, { id: "finish", icon: "sleep", title: "finishTitle", desc: "finishDesc", control: select_field("", "finish", finishes, { in_row: true }) })}`,
  "list",
)}
${group(lang, "groupActivity", `<div class="card stats" data-ref="stats"></div>`, null)}
${group(lang, "groupPrivacy", row(lang, { id: "lock", icon: "lock", title: "lockScreen", desc: "lockScreenDesc" }), "list")}
${group(
  lang,
  "groupHotkey",
  `${row(lang, { id: "hotkey", icon: "keyboard", title: "hotkey" })}
  <div class="details" data-ref="hotkey-details" hidden>
    <div class="inline"><kbd class="combo" data-ref="combo"></kbd>
      <button type="button" class="btn-subtle" data-ref="record" aria-pressed="false" aria-describedby="hotkey-hint hotkey-keys">${t("hotkeyRecord")}</button></div>
    <p class="note" id="hotkey-hint" data-ref="hotkey-hint"></p>
    <p class="note" id="hotkey-keys" data-ref="hotkey-keys" hidden>${t("hotkeyKeys")}</p>
  </div>`,
  "list",
)}
${group(lang, "groupSystem", row(lang, { id: "autostart", icon: "power", title: "autostart", desc: "autostartDesc" }), "list")}
${group(
  lang,
  "groupSupport",
  `<p>${t("supportText")}</p><button type="button" class="btn" data-ref="donate">${icon("heart")}<span>${t("donate")}</span></button>`,
  "support",
)}
${group(
  lang,
  "groupAbout",
  `<p data-ref="about"></p><p class="note">${t("contact")}</p><button type="button" class="btn-danger" data-ref="quit">${t("quit")}</button>`,
  "about",
)}`;
}

export function render_settings(ctx) {
  const { state, refs, lang, os } = ctx;
  const s = ctx.shown_settings();
  set_checked(refs.ac, s.power.onlyOnAc);
  set_checked(refs.floor, s.power.batteryFloorEnabled);
  set_hidden(refs["floor-details"], !s.power.batteryFloorEnabled);
  set_select(refs["floor-pct"], s.power.batteryFloor);
  set_checked(refs.display, s.keepDisplay);
  set_checked(refs.lock, s.lockScreen);
  set_checked(refs.hotkey, s.hotkey.enabled);
  set_hidden(refs["hotkey-details"], !s.hotkey.enabled);
  set_checked(refs.autostart, state.autostart_on);

  if (state.recording) {
    set_text(refs.combo, page_text(lang, "hotkeyPress"));
    refs.combo.classList.add("recording");
  } else {
    set_text(refs.combo, accelerator_label(s.hotkey.accelerator, os));
    refs.combo.classList.remove("recording");
  }
  refs.record.setAttribute("aria-pressed", state.recording ? "true" : "false");
  // While recording, Tab, Enter and Space are recorded too: the note says how to get out.
  set_hidden(refs["hotkey-keys"], !state.recording);

  set_select(refs.warn, s.warnMin);
  set_select(refs.finish, s.onFinish);

  set_text(refs["settings-error"], state.settings_error);
  set_hidden(refs["settings-error"], !state.settings_error);

  // The version is the only native text here; it is escaped like every other.
  refs.about.innerHTML = escape_html(page_text(lang, "about", { v: state.info.version }));
}

export function render_settings_telemetry(ctx) {
  const { state, refs, lang } = ctx;
  const { batteryPct, onAc } = state.readings;
  const text =
    batteryPct === null || batteryPct === undefined
      ? page_text(lang, "noBattery")
      : page_text(lang, "battery", { n: batteryPct, state: page_text(lang, onAc === true ? "charging" : "onBatteryShort") });
  set_text(refs.battery, text);
}

export function stats_markup(lang, rows, now) {
  const view = stats_view(rows, now);
  if (!view) return `<p class="note">${escape_html(page_text(lang, "statsNone"))}</p>`;
  const t = (key) => escape_html(page_text(lang, key));
  const names = weekday_names(lang);
  const reasons =
    view.reasons.length === 0
      ? ""
      : `<ul class="stat-reasons" aria-label="${t("statsBy")}">${view.reasons
          .map((r) => `<li><span>${t(r.label)}</span><span>${escape_html(format_stat_duration(r.seconds, lang))}</span></li>`)
          .join("")}</ul>`;
  const bars = view.bars
    .map((b) => {
      const [short, long] = names[b.weekday];
      return `<li><span class="bar" aria-hidden="true" style="height: ${b.percent}%"></span><span class="bar-day" aria-hidden="true">${escape_html(short)}</span><span class="sr">${escape_html(long)}: ${escape_html(format_stat_duration(b.seconds, lang))}</span></li>`;
    })
    .join("");
  return `<div class="stat-head"><span>${t("statsToday")}</span><strong>${escape_html(format_stat_duration(view.today_seconds, lang))}</strong></div>${reasons}<p class="stat-sub" id="stats-week">${t("statsWeek")}</p><ul class="bars" aria-labelledby="stats-week">${bars}</ul>`;
}

export function render_stats(ctx) {
  set_markup(ctx.refs.stats, stats_markup(ctx.lang, ctx.state.stats_rows, ctx.clock()));
}

export function bind_settings(ctx) {
  const { state, refs, backend, lang } = ctx;
  const save = ctx.save_settings_change;
  const on_switch = (ref, apply) =>
    refs[ref].addEventListener("change", () => {
      const on = refs[ref].checked;
      save((s) => apply(s, on));
    });
  on_switch("ac", (s, on) => (s.power.onlyOnAc = on));
  on_switch("floor", (s, on) => (s.power.batteryFloorEnabled = on));
  on_switch("display", (s, on) => (s.keepDisplay = on));
  on_switch("lock", (s, on) => (s.lockScreen = on));
  on_switch("hotkey", (s, on) => (s.hotkey.enabled = on));
  refs["floor-pct"].addEventListener("change", () => {
    const value = Number(refs["floor-pct"].value);
    save((s) => (s.power.batteryFloor = value));
  });
  refs.warn.addEventListener("change", () => {
    const value = Number(refs.warn.value);
    save((s) => (s.warnMin = value));
  });
  refs.finish.addEventListener("change", () => {
    const value = refs.finish.value;
    save((s) => (s.onFinish = value));
  });

  refs.autostart.addEventListener("change", () => {
    backend.setAutostart(refs.autostart.checked).then(
      (on) => {
        state.autostart_on = on === true;
        state.settings_error = "";
        state.settings_error_auto = false;
        ctx.render_settings();
        ctx.render_auto();
      },
      (error) => {
        state.settings_error = page_text(lang, "saveError", { e: ctx.error_text(error) });
        state.settings_error_auto = false;
        ctx.render_settings();
        ctx.render_auto();
      },
    );
  });

  refs.donate.addEventListener("click", () => {
    backend.openDonate().catch(() => {});
  });
  refs.quit.addEventListener("click", () => {
    backend.quit();
  });
  refs.record.addEventListener("click", () => {
    state.recording = !state.recording;
    set_text(refs["hotkey-hint"], "");
    ctx.render_settings();
  });
}

// The recorder listens on the window in the capture phase so that, while it
// records, it sees every key before any control of any tab does.
export function install_recorder(ctx) {
  const { state, refs, lang, os } = ctx;
  const on_key = (event) => {
    if (!state.recording) return;
    if (MODIFIER_KEYS.includes(event.key)) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.key === "Escape") {
      state.recording = false;
      ctx.render_settings();
      return;
    }
    const accelerator = accelerator_from_key(event, os);
    if (accelerator === null) {
      set_text(refs["hotkey-hint"], page_text(lang, "hotkeyNeedsMod"));
      return;
    }
    state.recording = false;
    set_text(refs["hotkey-hint"], "");
    ctx.save_settings_change((s) => (s.hotkey.accelerator = accelerator));
  };
  window.addEventListener("keydown", on_key, true);
  return () => window.removeEventListener("keydown", on_key, true);
}
