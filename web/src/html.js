// Markup helpers. Names that come from the native side (applications, drives,
// profiles, the version) reach the page as text and must never become markup.

const ESCAPED = /[&<>"']/g;

export function escape_html(value) {
  return String(value ?? "").replace(ESCAPED, (ch) => "&#" + ch.charCodeAt(0) + ";");
}

// Every element the script touches carries a data-ref name; collecting them
// once after the markup is built keeps renders free of selector lookups.
export function collect_refs(root) {
  const refs = Object.create(null);
  for (const el of root.querySelectorAll("[data-ref]")) refs[el.dataset.ref] = el;
  return refs;
}

export function set_text(el, text) {
  const value = text ?? "";
  if (el.textContent !== value) el.textContent = value;
}

export function set_hidden(el, hidden) {
  if (el.hidden !== hidden) el.hidden = hidden;
}
