// Which tab was open last, kept in the page's local storage. Storage can be
// missing or refuse access; the page works without it.
export const TAB_KEY = "noctavo.tab";
export const TABS = Object.freeze(["home", "auto", "settings"]);

// Browsers report blocked storage by throwing from the `localStorage` getter
// itself, so the page's own store is looked up inside the guarded block, never
// as a default argument.
export function load_open_tab(...store) {
  try {
    const storage = store.length > 0 ? store[0] : globalThis.localStorage;
    const value = storage?.getItem(TAB_KEY);
    return TABS.includes(value) ? value : "home";
  } catch {
    return "home";
  }
}

export function store_open_tab(tab, ...store) {
  try {
    const storage = store.length > 0 ? store[0] : globalThis.localStorage;
    storage?.setItem(TAB_KEY, tab);
  } catch {
    // A page that cannot remember its tab opens on Home next time; no harm.
  }
}
