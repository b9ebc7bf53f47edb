// The global shortcut as the page records and shows it. Keys are taken from
// their physical position (event.code), so the layout does not matter.
const NAMED_KEYS = new Set(["Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown"]);
const ARROWS = { ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right" };
export const MODIFIER_KEYS = Object.freeze(["Control", "Meta", "Alt", "Shift"]);

function key_name(code) {
  const text = String(code ?? "");
  let match = /^Key([A-Z])$/.exec(text);
  if (match) return { name: match[1], function_key: false };
  match = /^Digit([0-9])$/.exec(text);
  if (match) return { name: match[1], function_key: false };
  match = /^F([0-9]{1,2})$/.exec(text);
  if (match && Number(match[1]) >= 1 && Number(match[1]) <= 24) return { name: text, function_key: true };
  if (NAMED_KEYS.has(text)) return { name: text, function_key: false };
  if (ARROWS[text]) return { name: ARROWS[text], function_key: false };
  return null;
}

export function accelerator_from_key(event, os) {
  const key = key_name(event.code);
  if (!key) return null;
  const parts = [];
  if (os === "macos") {
    if (event.metaKey) parts.push("CommandOrControl");
    if (event.ctrlKey) parts.push("Control");
  } else {
    if (event.ctrlKey) parts.push("CommandOrControl");
    if (event.metaKey) parts.push("Super");
  }
  if (event.altKey) parts.push("Alt");
  if (parts.length === 0 && !key.function_key) return null;
  if (event.shiftKey) parts.push("Shift");
  parts.push(key.name);
  return parts.join("+");
}

const MAC_SYMBOLS = { CommandOrControl: "⌘", Command: "⌘", Super: "⌘", Control: "⌃", Alt: "⌥", Shift: "⇧" };

export function accelerator_label(accelerator, os) {
  const parts = String(accelerator ?? "").split("+");
  if (os === "macos") return parts.map((p) => MAC_SYMBOLS[p] ?? p).join("");
  return parts
    .map((p) => {
      if (p === "CommandOrControl" || p === "Command" || p === "Control") return "Ctrl";
      if (p === "Super") return os === "windows" ? "Win" : "Super";
      return p;
    })
    .join(" + ");
}
