// The Automatic tab: the five rules and the profiles.
import { page_text } from "../texts.js";
import { escape_html } from "../html.js";

export function build_auto(lang) {
  return `<p class="intro">${escape_html(page_text(lang, "autoIntro"))}</p>`;
}

export function bind_auto() {}

export function render_auto() {}

export function render_auto_telemetry() {}
