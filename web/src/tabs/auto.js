// The Automatic tab: the five rules and the profiles.
import { page_text, format_rate } from "../texts.js";
import { icon } from "../icons.js";
import { escape_html, set_hidden, set_text } from "../html.js";
import {
  THRESHOLDS_KBPS,
  GRACE_MINUTES,
  TIME_STEP_SECONDS,
  format_time_of_day,
  parse_time_of_day,
  weekday_names,
  avatar_initials,
  app_entry_from_name,
  add_app_entry,
  add_drive_name,
  apps_not_chosen,
  format_threshold,
} from "../rules.js";
import {
  MAX_PROFILES,
  MAX_PROFILE_NAME,
  profile_fits,
  save_profile,
  apply_profile,
  delete_profile,
  profile_modified,
} from "../profiles.js";
import { row, select_field, set_markup, set_select, set_checked } from "./blocks.js";

export function build_auto(lang) {
  const t = (key, values) => escape_html(page_text(lang, key, values));
  const days = weekday_names(lang)
    .map(
      ([short, long], i) =>
        `<button type="button" class="day" data-day="${i}" aria-pressed="false" aria-label="${escape_html(long)}" title="${escape_html(long)}">${escape_html(short)}</button>`,
    )
    .join("");
  const thresholds = THRESHOLDS_KBPS.map((k) => [k, format_threshold(k, lang)]);
  const graces = GRACE_MINUTES.map((m) => [m, m + " min"]);
  // A text field is at least as wide as its example text, so the example is
  // never cut; where the line is too short its button moves under it.
  const sized = (key) => ` placeholder="${t(key)}" size="${page_text(lang, key).length + 2}"`;
  return `
<p class="error banner" role="alert" data-ref="auto-error" hidden></p>
<p class="intro">${t("autoIntro")}</p>
<section class="group">
  <h3 class="group-title">${t("profLabel")}</h3>
  <div class="card">
    <div class="field"><label for="profile">${t("profLabel")}</label><select id="profile" data-ref="profile" aria-label="${t("profLabel")}"></select></div>
    <form class="custom" data-ref="prof-form" novalidate>
      <label for="prof-name">${t("profName")}</label>
      <div class="inline">
        <input type="text" id="prof-name" data-ref="prof-name" maxlength="${MAX_PROFILE_NAME}" autocomplete="off"${sized("profNamePlaceholder")} aria-describedby="prof-error">
        <button type="submit" class="btn">${t("profSave")}</button>
      </div>
      <p class="error" id="prof-error" data-ref="prof-error" role="alert"></p>
    </form>
    <button type="button" class="btn-danger" data-ref="prof-delete">${t("profDelete")}</button>
    <p class="note">${t("profHint")}</p>
  </div>
</section>
<div class="card list">
  ${row(lang, { id: "sched", icon: "clock", title: "schedTitle", desc: "schedDesc" })}
  <div class="details" data-ref="sched-details" hidden>
    <fieldset class="days"><legend>${t("days")}</legend>${days}</fieldset>
    <div class="times">
      <label>${t("from")}<input type="time" step="${TIME_STEP_SECONDS}" data-ref="start"></label>
      <label>${t("to")}<input type="time" step="${TIME_STEP_SECONDS}" data-ref="end"></label>
    </div>
    <p class="note" data-ref="allday" hidden>${t("allDayNote")}</p>
  </div>
  ${row(lang, { id: "apps", icon: "app", title: "appsTitle", desc: "appsDesc" })}
  <div class="details" data-ref="apps-details" hidden>
    <div class="subhead"><span id="apps-chosen">${t("appsChosen")}</span></div>
    <ul class="tags" data-ref="app-list" aria-labelledby="apps-chosen" aria-live="polite" tabindex="-1"></ul>
    <div class="subhead"><span id="apps-running">${t("appsRunning")}</span>
      <button type="button" class="btn-subtle small" data-ref="app-refresh">${icon("refresh")}<span>${t("appsRefresh")}</span></button></div>
    <ul class="app-grid" data-ref="suggestions" aria-labelledby="apps-running" tabindex="-1"></ul>
    <form class="custom" data-ref="app-form" novalidate>
      <label for="app-input">${t("appsInput")}</label>
      <div class="inline">
        <input type="text" id="app-input" data-ref="app-input" list="app-names" autocomplete="off"${sized("appsPlaceholder")}>
        <datalist id="app-names" data-ref="app-names"></datalist>
        <button type="submit" class="btn">${icon("plus")}<span>${t("appsAdd")}</span></button>
      </div>
    </form>
  </div>
  ${row(lang, { id: "net", icon: "download", title: "netTitle", desc: "netDesc" })}
  <div class="details" data-ref="net-details" hidden>
    ${select_field(page_text(lang, "netThreshold"), "net-threshold", thresholds)}
    ${select_field(page_text(lang, "netGrace"), "net-grace", graces)}
    <p class="note" data-ref="net-now"></p>
  </div>
  ${row(lang, { id: "dev", icon: "drive", title: "devTitle", desc: "devDesc" })}
  <div class="details" data-ref="dev-details" hidden>
    <div class="subhead"><span id="dev-chosen">${t("devChosen")}</span></div>
    <ul class="tags" data-ref="dev-list" aria-labelledby="dev-chosen" aria-live="polite" tabindex="-1"></ul>
    <div class="subhead"><span id="dev-open">${t("devOpenNow")}</span>
      <button type="button" class="btn-subtle small" data-ref="dev-refresh">${icon("refresh")}<span>${t("appsRefresh")}</span></button></div>
    <ul class="app-grid" data-ref="dev-suggestions" aria-labelledby="dev-open" tabindex="-1"></ul>
    <form class="custom" data-ref="dev-form" novalidate>
      <label for="dev-input">${t("devInput")}</label>
      <div class="inline">
        <input type="text" id="dev-input" data-ref="dev-input" autocomplete="off"${sized("devPlaceholder")}>
        <button type="submit" class="btn">${icon("plus")}<span>${t("appsAdd")}</span></button>
      </div>
    </form>
  </div>
  ${row(lang, { id: "fs", icon: "screen", title: "fsTitle", desc_text: "" })}
</div>`;
}

function app_tags(lang, entries) {
  if (entries.length === 0) return `<li class="note">${escape_html(page_text(lang, "appsEmpty"))}</li>`;
  return entries
    .map((e) => {
      const name = escape_html(e.name);
      return `<li class="tag"><span class="avatar" aria-hidden="true">${escape_html(avatar_initials(e.name))}</span><span>${name}</span><button type="button" class="tag-x" data-remove="${name}" aria-label="${escape_html(page_text(lang, "appsRemove", { app: e.name }))}">${icon("x")}</button></li>`;
    })
    .join("");
}

function app_suggestions(lang, list, loaded) {
  if (list.length === 0) return loaded ? `<li class="note">${escape_html(page_text(lang, "appsNoneOpen"))}</li>` : "";
  return list
    .map((e) => {
      const name = escape_html(e.name);
      return `<li><button type="button" class="app-btn" data-add="${name}" aria-label="${escape_html(page_text(lang, "appsAddOne", { app: e.name }))}"><span class="avatar" aria-hidden="true">${escape_html(avatar_initials(e.name))}</span><span class="app-name">${name}</span>${icon("plus")}</button></li>`;
    })
    .join("");
}

function drive_tags(lang, names) {
  if (names.length === 0) return `<li class="note">${escape_html(page_text(lang, "devEmpty"))}</li>`;
  return names
    .map((n) => {
      const name = escape_html(n);
      return `<li class="tag"><span class="avatar" aria-hidden="true">${icon("drive")}</span><span>${name}</span><button type="button" class="tag-x" data-remove="${name}" aria-label="${escape_html(page_text(lang, "devRemove", { name: n }))}">${icon("x")}</button></li>`;
    })
    .join("");
}

function drive_suggestions(lang, volumes, chosen, loaded) {
  const taken = new Set(chosen.map((n) => n.toLowerCase()));
  const open = volumes.filter((n) => !taken.has(String(n).toLowerCase()));
  if (open.length === 0) return loaded ? `<li class="note">${escape_html(page_text(lang, "devNoneOpen"))}</li>` : "";
  return open
    .map((n) => {
      const name = escape_html(n);
      return `<li><button type="button" class="app-btn" data-add="${name}" aria-label="${escape_html(page_text(lang, "devAddOne", { name: n }))}"><span class="avatar" aria-hidden="true">${icon("drive")}</span><span class="app-name">${name}</span>${icon("plus")}</button></li>`;
    })
    .join("");
}

function profile_options(lang, settings) {
  const modified = profile_modified(settings);
  const none = `<option value="">${escape_html(page_text(lang, "profNone"))}</option>`;
  return (
    none +
    settings.profiles
      .map((p) => {
        let label = p.name;
        if (modified && p.name === settings.activeProfile) label += " (" + page_text(lang, "profModified") + ")";
        return `<option value="${escape_html(p.name)}">${escape_html(label)}</option>`;
      })
      .join("")
  );
}

export function render_auto(ctx) {
  const { state, refs, lang } = ctx;
  const s = ctx.shown_settings();

  set_checked(refs.sched, s.schedule.enabled);
  set_hidden(refs["sched-details"], !s.schedule.enabled);
  for (const button of refs["sched-details"].querySelectorAll(".day")) {
    button.setAttribute("aria-pressed", s.schedule.days[Number(button.dataset.day)] ? "true" : "false");
  }
  refs.start.value = format_time_of_day(s.schedule.startMin);
  refs.end.value = format_time_of_day(s.schedule.endMin);
  set_hidden(refs.allday, s.schedule.startMin !== s.schedule.endMin);

  set_checked(refs.apps, s.apps.enabled);
  set_hidden(refs["apps-details"], !s.apps.enabled);
  set_markup(refs["app-list"], app_tags(lang, s.apps.entries));
  set_markup(refs.suggestions, app_suggestions(lang, apps_not_chosen(state.running_list, s.apps.entries), state.apps_loaded));
  const names = [...new Set([...state.running_list.map((e) => e.name), ...state.installed_names])];
  set_markup(refs["app-names"], names.map((n) => `<option value="${escape_html(n)}"></option>`).join(""));

  set_checked(refs.net, s.network.enabled);
  set_hidden(refs["net-details"], !s.network.enabled);
  set_select(refs["net-threshold"], s.network.thresholdKbps);
  set_select(refs["net-grace"], s.network.graceMin);

  set_checked(refs.dev, s.devices.enabled);
  set_hidden(refs["dev-details"], !s.devices.enabled);
  set_markup(refs["dev-list"], drive_tags(lang, s.devices.names));
  set_markup(refs["dev-suggestions"], drive_suggestions(lang, state.volume_names, s.devices.names, state.volumes_loaded));

  set_markup(refs.profile, profile_options(lang, s));
  set_select(refs.profile, s.activeProfile ?? "");
  refs["prof-delete"].disabled = s.activeProfile === null || s.activeProfile === undefined;
  set_text(refs["prof-error"], state.profile_error);
  if (state.profile_error) refs["prof-name"].setAttribute("aria-invalid", "true");
  else refs["prof-name"].removeAttribute("aria-invalid");

  // A failed save of a change made here is told here too, not only on Settings.
  const auto_error = state.settings_error_auto ? state.settings_error : "";
  set_text(refs["auto-error"], auto_error);
  set_hidden(refs["auto-error"], !auto_error);

  const supported = state.info.fullscreenSupported === true;
  set_checked(refs.fs, s.fullscreen.enabled && supported);
  refs.fs.disabled = !supported;
  set_text(
    refs["fs-desc"],
    supported ? page_text(lang, "fsDesc") : page_text(lang, "fsDesc") + ". " + page_text(lang, "fsUnsupported"),
  );
}

export function render_auto_telemetry(ctx) {
  set_text(ctx.refs["net-now"], page_text(ctx.lang, "netNow", { rate: format_rate(ctx.state.readings.netBytesPerSec, ctx.lang) }));
}

export function bind_auto(ctx) {
  const { state, refs, lang } = ctx;
  const save = (change) => ctx.save_settings_change(change, "auto");

  refs.sched.addEventListener("change", () => {
    const on = refs.sched.checked;
    save((s) => (s.schedule.enabled = on));
  });
  refs["sched-details"].addEventListener("click", (event) => {
    const button = event.target.closest(".day");
    if (!button) return;
    const i = Number(button.dataset.day);
    save((s) => (s.schedule.days[i] = !s.schedule.days[i]));
  });
  for (const [ref, key] of [
    ["start", "startMin"],
    ["end", "endMin"],
  ]) {
    refs[ref].addEventListener("change", () => {
      const minutes = parse_time_of_day(refs[ref].value);
      if (minutes === null) {
        ctx.render_auto();
        return;
      }
      save((s) => (s.schedule[key] = minutes));
    });
  }

  refs.apps.addEventListener("change", () => {
    const on = refs.apps.checked;
    save((s) => (s.apps.enabled = on));
    if (on) ctx.refresh_apps();
  });
  refs["app-form"].addEventListener("submit", (event) => {
    event.preventDefault();
    const text = refs["app-input"].value;
    refs["app-input"].value = "";
    const entry = app_entry_from_name(text, state.running_list);
    save((s) => (s.apps.entries = add_app_entry(s.apps.entries, entry)));
  });
  refs["app-list"].addEventListener("click", (event) => {
    const button = event.target.closest("[data-remove]");
    if (!button) return;
    const name = button.dataset.remove;
    save((s) => (s.apps.entries = s.apps.entries.filter((e) => e.name !== name)));
  });
  refs.suggestions.addEventListener("click", (event) => {
    const button = event.target.closest("[data-add]");
    if (!button) return;
    const entry = state.running_list.find((e) => e.name === button.dataset.add);
    if (entry) save((s) => (s.apps.entries = add_app_entry(s.apps.entries, entry)));
  });
  refs["app-refresh"].addEventListener("click", () => ctx.refresh_apps());

  refs.net.addEventListener("change", () => {
    const on = refs.net.checked;
    save((s) => (s.network.enabled = on));
  });
  refs["net-threshold"].addEventListener("change", () => {
    const value = Number(refs["net-threshold"].value);
    save((s) => (s.network.thresholdKbps = value));
  });
  refs["net-grace"].addEventListener("change", () => {
    const value = Number(refs["net-grace"].value);
    save((s) => (s.network.graceMin = value));
  });

  refs.dev.addEventListener("change", () => {
    const on = refs.dev.checked;
    save((s) => (s.devices.enabled = on));
    if (on) ctx.refresh_volumes();
  });
  refs["dev-form"].addEventListener("submit", (event) => {
    event.preventDefault();
    const text = refs["dev-input"].value;
    refs["dev-input"].value = "";
    save((s) => (s.devices.names = add_drive_name(s.devices.names, text)));
  });
  refs["dev-list"].addEventListener("click", (event) => {
    const button = event.target.closest("[data-remove]");
    if (!button) return;
    const name = button.dataset.remove;
    save((s) => (s.devices.names = s.devices.names.filter((n) => n !== name)));
  });
  refs["dev-suggestions"].addEventListener("click", (event) => {
    const button = event.target.closest("[data-add]");
    if (!button) return;
    const name = button.dataset.add;
    save((s) => (s.devices.names = add_drive_name(s.devices.names, name)));
  });
  refs["dev-refresh"].addEventListener("click", () => ctx.refresh_volumes());

  refs.fs.addEventListener("change", () => {
    const on = refs.fs.checked;
    save((s) => (s.fullscreen.enabled = on));
  });

  refs.profile.addEventListener("change", () => {
    const value = refs.profile.value;
    save((s) => {
      if (value !== "") apply_profile(s, value);
      else s.activeProfile = null;
    });
  });
  refs["prof-form"].addEventListener("submit", (event) => {
    event.preventDefault();
    const name = refs["prof-name"].value.trim() || ctx.shown_settings().activeProfile || "";
    state.profile_error = "";
    if (name !== "" && !profile_fits(ctx.shown_settings(), name)) {
      // Refused: say why where the user is, and keep what they typed.
      state.profile_error = page_text(lang, "profLimit", { n: MAX_PROFILES });
      ctx.render_auto();
      return;
    }
    refs["prof-name"].value = "";
    ctx.render_auto();
    if (name !== "") save((s) => save_profile(s, name));
  });
  refs["prof-delete"].addEventListener("click", () => {
    state.profile_error = "";
    const name = ctx.shown_settings().activeProfile;
    if (name !== null && name !== undefined) save((s) => delete_profile(s, name));
  });
}
