// The page's entry: picks the backend, the language and the look, then mounts.
import { page_language } from "./texts.js";
import { mount_app } from "./app.js";
import { preview_backend } from "./backend/preview.js";
import { native_bridge } from "./backend/native.js";
import { choose_os } from "./page_os.js";

export function supports_flex_gap(doc = document) {
  const probe = doc.createElement("div");
  probe.style.cssText = "position:absolute;visibility:hidden;display:flex;flex-direction:column;row-gap:1px";
  probe.append(doc.createElement("div"), doc.createElement("div"));
  doc.body.appendChild(probe);
  const works = probe.scrollHeight === 1;
  probe.remove();
  return works;
}

export async function start_ui() {
  const inside_shell = Boolean(globalThis.__noctavoBridge);
  const os = choose_os(location.search, navigator.userAgent);
  const backend = inside_shell ? await native_bridge() : preview_backend(() => Date.now(), os);
  const lang = page_language(navigator.language);
  const root = document.documentElement;
  root.lang = lang;
  root.dataset.os = os;
  if (!supports_flex_gap() || new URLSearchParams(location.search).has("legacy")) {
    root.classList.add("no-flex-gap");
  }
  // The window comes on screen once the first full render has been painted: the frame
  // after it. A page that failed to build is shown all the same.
  const drawn = () => requestAnimationFrame(() => setTimeout(() => backend.markDrawn(), 0));
  mount_app(document.getElementById("root"), backend, { lang, os }).finally(drawn);
}

start_ui();
