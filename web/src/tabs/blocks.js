// Building blocks shared by the Automatic and Settings tabs.
import { page_text } from "../texts.js";
import { icon } from "../icons.js";
import { escape_html } from "../html.js";

export function switch_control(id, has_desc) {
  const described = has_desc ? ` aria-describedby="${id}-desc"` : "";
  return `<input type="checkbox" role="switch" class="switch" id="${id}" data-ref="${id}"${described}>`;
}

// A rule row: icon, title and description, then its control (a switch
// unless another control is given).
export function row(lang, { id, icon: icon_name, title, desc, control, desc_text }) {
  const description =
    desc || desc_text !== undefined
      ? `<p class="row-desc" id="${id}-desc" data-ref="${id}-desc">${desc ? escape_html(page_text(lang, desc)) : escape_html(desc_text)}</p>`
      : "";
  const has_desc = description !== "";
  // A row whose control is a drop-down lets it move under the text when its
  // chosen value needs more room than the text block can spare.
  return `<div class="${control ? "row select-row" : "row"}">
  <span class="row-icon">${icon(icon_name)}</span>
  <div class="row-text"><label class="row-title" for="${id}">${escape_html(page_text(lang, title))}</label>${description}</div>
  ${control ?? switch_control(id, has_desc)}
</div>`;
}

export function select_field(caption, ref, options, { id = ref, in_row = false } = {}) {
  const opts = options.map(([value, label]) => `<option value="${escape_html(value)}">${escape_html(label)}</option>`).join("");
  const select = `<select id="${id}" data-ref="${ref}">${opts}</select>`;
  if (in_row) return select;
  return `<div class="field"><label for="${id}">${escape_html(caption)}</label>${select}</div>`;
}

export function group(lang, title_key, body, extra_class = "") {
  return `<section class="group"><h3 class="group-title">${escape_html(page_text(lang, title_key))}</h3>${
    extra_class === null ? body : `<div class="card${extra_class ? " " + extra_class : ""}">${body}</div>`
  }</section>`;
}

const FOCUSABLE = "button, input, select, [tabindex]:not([tabindex='-1'])";

function focusables(el) {
  return [...el.querySelectorAll(FOCUSABLE)].filter((c) => !c.disabled);
}

// What names a control across rebuilds: the item it adds or removes, else its id.
function control_key(el) {
  if (el.dataset.remove !== undefined) return "remove:" + el.dataset.remove;
  if (el.dataset.add !== undefined) return "add:" + el.dataset.add;
  return el.id ? "id:" + el.id : null;
}

// Replaces an element's markup only when it changed, so focus and scroll
// positions inside stay put on redraws that change nothing. A rebuild takes
// the focused control with it; focus then goes to the control of the same
// item, else to the one that took its place in the list (the next item, or
// the last when it was the last), else to the list itself, so a keyboard user
// never falls back to the top of the page.
export function set_markup(el, markup) {
  if (el.__markup === markup) return;
  const focused = el.ownerDocument?.activeElement;
  const inside = Boolean(focused) && focused !== el && el.contains(focused);
  const key = inside ? control_key(focused) : null;
  const index = inside ? focusables(el).indexOf(focused) : -1;
  el.__markup = markup;
  el.innerHTML = markup;
  if (!inside) return;
  const now = focusables(el);
  const target =
    (key !== null && now.find((c) => control_key(c) === key)) ||
    (index >= 0 && now.length > 0 ? now[Math.min(index, now.length - 1)] : null);
  if (target) {
    target.focus();
  } else {
    if (!el.hasAttribute("tabindex")) el.tabIndex = -1;
    el.focus();
  }
}

export function set_select(el, value) {
  const wanted = value === null || value === undefined ? "" : String(value);
  if (el.value !== wanted) el.value = wanted;
  if (el.value !== wanted) el.selectedIndex = -1;
}

export function set_checked(el, on) {
  if (el.checked !== on) el.checked = on;
}
