// Which tab was open last, kept in the page's local storage. Storage can be
// missing or refuse access; the page works without it.
export const TAB_KEY = "noctavo.tab";
export const TABS = Object.freeze(["home", "auto", "settings"]);

export function load_open_tab(storage = globalThis.localStorage) {
  try {
    const value = storage?.getItem(TAB_KEY);
    return TABS.includes(value) ? value : "home";
  } catch {
    return "home";
  }
}

export function store_open_tab(tab, storage = globalThis.localStorage) {
  try {
    storage?.setItem(TAB_KEY, tab);
  } catch {
    // A page that cannot remember its tab opens on Home next time; no harm.
  }
}
