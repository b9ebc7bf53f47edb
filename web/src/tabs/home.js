// The Home tab: the power button in its progress ring, the state and why, the
// duration choices, and the notice, update and ending bars.
import { page_text, MAX_CUSTOM_MINUTES } from "../texts.js";
import { icon } from "../icons.js";
import { escape_html, set_hidden, set_text } from "../html.js";

export const DURATION_CHOICES = Object.freeze([null, 15, 30, 60, 120, 240]);
export const EXTEND_STEP_MINUTES = 30;
export const RING_RADIUS = 88;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

export function reason_text(reason, lang, matchedApp, matchedDevice) {
  switch (reason) {
    case "schedule":
      return page_text(lang, "reasonSchedule");
    case "app":
      return page_text(lang, "reasonApp", { app: matchedApp ?? "App" });
    case "network":
      return page_text(lang, "reasonNetwork");
    case "fullscreen":
      return page_text(lang, "reasonFullscreen");
    case "device":
      return page_text(lang, "reasonDevice", { device: matchedDevice ?? "" });
    default:
      return String(reason);
  }
}

export function ring_progress(snapshot, now) {
  if (!snapshot.manual || snapshot.untilMs === null || snapshot.untilMs === undefined || !snapshot.durationMs) {
    return 1;
  }
  const fraction = (snapshot.untilMs - now) / snapshot.durationMs;
  return Math.min(1, Math.max(0, fraction));
}

export function format_countdown(ms) {
  const s = Math.max(0, Math.ceil(ms / 1000));
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const seconds = s % 60;
  const two = (n) => String(n).padStart(2, "0");
  if (hours > 0) return `${hours}:${two(minutes)}:${two(seconds)}`;
  return `${minutes}:${two(seconds)}`;
}

export function ending_remaining(snapshot, settings, now) {
  if (!snapshot.manual || snapshot.untilMs === null || snapshot.untilMs === undefined) return null;
  if (!settings.warnMin) return null;
  const r = snapshot.untilMs - now;
  return r > 0 && r <= settings.warnMin * 60000 ? r : null;
}

export function duration_label(minutes, lang) {
  if (minutes === null || minutes === undefined) return page_text(lang, "forever");
  if (minutes < 60) return minutes + " min";
  return minutes / 60 + " h";
}

export function parse_custom_minutes(text) {
  const trimmed = String(text ?? "").trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= 1 && value <= MAX_CUSTOM_MINUTES ? value : null;
}

export function hero_view(snapshot, settings, now, lang) {
  const view = {
    buttonLabel: page_text(lang, snapshot.manual ? "turnOff" : "turnOn"),
    progress: ring_progress(snapshot, now),
    tone: "on",
    title: "",
    detail: "",
    countdown: null,
  };
  const auto = snapshot.auto ?? {};
  if (auto.block !== null && auto.block !== undefined) {
    view.tone = "paused";
    view.title = page_text(lang, "paused");
    view.detail =
      auto.block === "lowBattery"
        ? page_text(lang, "blockLowBattery", { n: settings.power?.batteryFloor })
        : page_text(lang, "blockOnBattery");
    return view;
  }
  if (!snapshot.active) {
    view.tone = "off";
    view.title = page_text(lang, "inactive");
    view.detail = page_text(lang, "inactiveHint");
    return view;
  }
  view.title = page_text(lang, "active");
  if (snapshot.manual) {
    view.countdown = snapshot.untilMs === null || snapshot.untilMs === undefined ? "∞" : format_countdown(snapshot.untilMs - now);
  }
  const reasons = auto.reasons ?? [];
  if (reasons.length === 0) {
    view.detail = page_text(lang, "activeHint");
  } else {
    const texts = reasons.map((r) => reason_text(r, lang, auto.matchedApp, auto.matchedDevice));
    view.detail = page_text(lang, "autoHint") + " " + texts.join(" · ");
    if (!snapshot.manual) view.detail += ". " + page_text(lang, "autoStopHint");
  }
  return view;
}

const TONE_ICON = { on: "eye", paused: "pause", off: "sleep" };

export function build_home(lang) {
  const t = (key, values) => escape_html(page_text(lang, key, values));
  const chips = DURATION_CHOICES.map(
    (m) =>
      `<button type="button" class="chip" role="radio" aria-checked="false" tabindex="-1" data-min="${m ?? ""}">${escape_html(duration_label(m, lang))}</button>`,
  ).join("");
  const c = RING_CIRCUMFERENCE.toFixed(2);
  return `
<div class="notice" role="alert" data-ref="notice" hidden>
  <span data-ref="notice-text"></span>
  <button type="button" class="btn-subtle small" data-ref="notice-close">${t("noticeClose")}</button>
</div>
<div class="update" role="status" data-ref="update" hidden>
  <span data-ref="update-text"></span>
  <span class="update-actions">
    <button type="button" class="btn small" data-ref="update-now">${t("updateNow")}</button>
    <button type="button" class="btn-subtle small" data-ref="update-later">${t("notNow")}</button>
  </span>
</div>
<div class="ending" data-ref="ending" hidden>
  <span class="ending-text" data-ref="ending-text"></span>
  <button type="button" class="btn small" data-ref="extend">${t("extend", { n: EXTEND_STEP_MINUTES })}</button>
</div>
<section class="hero">
  <button type="button" class="power" data-ref="power" aria-pressed="false">
    <svg class="ring" viewBox="0 0 200 200" aria-hidden="true" focusable="false">
      <circle class="ring-bg" cx="100" cy="100" r="${RING_RADIUS}"/>
      <circle class="ring-fg" data-ref="ring" cx="100" cy="100" r="${RING_RADIUS}" stroke-dasharray="${c}" stroke-dashoffset="0"/>
    </svg>
    <span class="power-icon" data-ref="icon"></span>
  </button>
  <h2 class="status" data-ref="title" aria-live="polite"></h2>
  <p class="detail" data-ref="detail"></p>
  <p class="countdown" data-ref="countdown"></p>
</section>
<section class="group">
  <h3 class="group-title" id="duration-title">${t("duration")}</h3>
  <div class="card">
    <div class="chips" role="radiogroup" aria-labelledby="duration-title" data-ref="chips">${chips}</div>
    <form class="custom" data-ref="custom" novalidate>
      <label for="custom-minutes">${t("custom")}</label>
      <div class="inline">
        <input id="custom-minutes" data-ref="input" type="text" inputmode="numeric" autocomplete="off" size="6" aria-describedby="home-error">
        <button type="submit" class="btn">${t("customApply")}</button>
      </div>
      <p class="error" id="home-error" data-ref="home-error" role="alert"></p>
    </form>
  </div>
</section>
<button type="button" class="support-link" data-ref="donate-short">${icon("heart")}<span>${t("supportShort")}</span></button>`;
}

export function render_home(ctx) {
  const { state, refs, lang } = ctx;
  const now = ctx.clock();
  const view = hero_view(state.snapshot, ctx.shown_settings(), now, lang);
  if (refs.app.dataset.tone !== view.tone) refs.app.dataset.tone = view.tone;

  const power = refs.power;
  power.setAttribute("aria-pressed", state.snapshot.manual ? "true" : "false");
  power.setAttribute("aria-label", view.buttonLabel);
  power.title = view.buttonLabel;
  const wanted = TONE_ICON[view.tone];
  if (refs.icon.dataset.icon !== wanted) {
    refs.icon.dataset.icon = wanted;
    refs.icon.innerHTML = icon(wanted);
  }
  set_text(refs.countdown, view.countdown ?? "");
  refs.ring.style.strokeDashoffset = String(RING_CIRCUMFERENCE * (1 - view.progress));
  set_text(refs.title, view.title);
  set_text(refs.detail, view.detail);

  const chips = [...refs.chips.querySelectorAll(".chip")];
  let marked = null;
  for (const chip of chips) {
    const on = chip_minutes(chip) === state.selected_minutes;
    chip.setAttribute("aria-checked", on ? "true" : "false");
    if (on) marked = chip;
  }
  const stop = marked ?? chips[0];
  for (const chip of chips) chip.tabIndex = chip === stop ? 0 : -1;

  set_text(refs["home-error"], state.home_error);
  if (state.home_error) refs.input.setAttribute("aria-invalid", "true");
  else refs.input.removeAttribute("aria-invalid");

  const r = ending_remaining(state.snapshot, ctx.shown_settings(), now);
  set_hidden(refs.ending, r === null);
  if (r !== null) set_text(refs["ending-text"], page_text(lang, "endingIn", { t: format_countdown(r) }));

  const version = state.update_version;
  set_hidden(refs.update, version === null || version === undefined);
  if (version !== null && version !== undefined) {
    set_text(refs["update-text"], page_text(lang, "updateAvail", { v: version }));
  }
  refs["update-now"].disabled = state.installing;

  set_hidden(refs.notice, !state.notice_text);
  if (state.notice_text) set_text(refs["notice-text"], state.notice_text);
}

// The chips share the width in three equal columns, which in a narrow window
// and a wordy language ("Unbegrenzt", "Sans limite") can be less than the
// longest label needs. The labels then get a smaller size, the same for all,
// just enough for the longest one to fit in its bold (chosen) weight, so no
// label wraps or spills out of its pill whatever the font.
const MIN_CHIP_SCALE = 0.7;

export function fit_chip_labels(chips) {
  const all = [...chips.querySelectorAll(".chip")];
  if (all.length === 0 || !chips.isConnected) return;
  const base = getComputedStyle(chips.parentElement);
  const style = getComputedStyle(all[0]);
  const room = all[0].clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  if (!(room > 0)) return;
  const context = document.createElement("canvas").getContext("2d");
  context.font = `600 ${base.fontSize} ${style.fontFamily}`;
  // One pixel of slack for the rounding of text layout.
  const need = Math.max(...all.map((chip) => context.measureText(chip.textContent).width)) + 1;
  const scale = need <= room ? 1 : Math.max(MIN_CHIP_SCALE, Math.floor((room / need) * 100) / 100);
  const size = scale === 1 ? "" : `${(parseFloat(base.fontSize) * scale).toFixed(2)}px`;
  if (chips.style.fontSize !== size) chips.style.fontSize = size;
}

// Fits the labels now, whenever the chips change size, and once the fonts are
// ready; answers a function that stops watching.
export function watch_chip_labels(chips) {
  const fit = () => fit_chip_labels(chips);
  fit();
  document.fonts?.ready.then(fit, () => {});
  if (typeof ResizeObserver !== "function") return () => {};
  const observer = new ResizeObserver(fit);
  observer.observe(chips);
  return () => observer.disconnect();
}

function chip_minutes(chip) {
  const raw = chip.dataset.min;
  return raw === "" || raw === undefined ? null : Number(raw);
}

export function bind_home(ctx) {
  const { state, refs, backend, lang } = ctx;

  refs.power.addEventListener("click", () => {
    if (state.snapshot.manual) ctx.run_session_call(backend.deactivate());
    else ctx.run_session_call(backend.activate(state.selected_minutes));
  });

  refs.chips.addEventListener("click", (event) => {
    const chip = event.target.closest(".chip");
    if (!chip) return;
    state.selected_minutes = chip_minutes(chip);
    ctx.run_session_call(backend.activate(state.selected_minutes));
  });

  refs.chips.addEventListener("keydown", (event) => {
    const chip = event.target.closest(".chip");
    if (!chip) return;
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (!step) return;
    event.preventDefault();
    const chips = [...refs.chips.querySelectorAll(".chip")];
    const next = chips[(chips.indexOf(chip) + step + chips.length) % chips.length];
    next.focus();
  });

  refs.custom.addEventListener("submit", (event) => {
    event.preventDefault();
    const minutes = parse_custom_minutes(refs.input.value);
    if (minutes === null) {
      state.home_error = page_text(lang, "invalid");
      ctx.render_home();
      return;
    }
    state.selected_minutes = minutes;
    ctx.run_session_call(backend.activate(minutes));
  });

  refs.extend.addEventListener("click", () => {
    ctx.run_session_call(backend.extendSession(EXTEND_STEP_MINUTES));
  });

  // What the user puts away stays away after the window's page is rebuilt: the
  // program keeps the page's memory.
  refs["update-later"].addEventListener("click", () => {
    state.update_version = null;
    ctx.render_home();
    backend.forget("update").catch(() => {});
  });

  refs["update-now"].addEventListener("click", () => {
    state.installing = true;
    ctx.render_home();
    backend.installUpdate().catch((error) => {
      state.installing = false;
      state.notice_text = ctx.error_text(error);
      ctx.render_home();
    });
  });

  refs["notice-close"].addEventListener("click", () => {
    const text = state.notice_text;
    state.notice_text = "";
    ctx.render_home();
    backend.forget("notice", text).catch(() => {});
  });

  refs["donate-short"].addEventListener("click", () => {
    backend.openDonate().catch(() => {});
  });
}
