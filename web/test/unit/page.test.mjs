import { test } from "node:test";
import assert from "node:assert/strict";
import { escape_html } from "../../src/html.js";
import { load_open_tab, store_open_tab } from "../../src/tab_memory.js";
import { choose_os, page_os } from "../../src/page_os.js";
import { preview_backend } from "../../src/backend/preview.js";
import { ICON_NAMES } from "../../src/icons.js";

test("escape_html replaces the five characters with numeric references", () => {
  assert.equal(escape_html(`<a href="x">Tom & Jerry's</a>`), "&#60;a href=&#34;x&#34;&#62;Tom &#38; Jerry&#39;s&#60;/a&#62;");
  assert.equal(escape_html("Ärger / ok"), "Ärger / ok");
  assert.equal(escape_html(null), "");
});

test("the open-tab memory falls back to home", () => {
  const store = (value) => ({ getItem: () => value, setItem() {} });
  assert.equal(load_open_tab(store("auto")), "auto");
  assert.equal(load_open_tab(store("settings")), "settings");
  assert.equal(load_open_tab(store("Auto")), "home");
  assert.equal(load_open_tab(store(null)), "home");
  assert.equal(load_open_tab({ getItem: () => { throw new Error("denied"); } }), "home");
  assert.equal(load_open_tab(undefined), "home");
  assert.doesNotThrow(() => store_open_tab("auto", { setItem: () => { throw new Error("full"); } }));
});

test("blocked storage: the page's own store throws on access, the tab memory still answers", () => {
  const blocked = () => {
    throw new Error("The operation is insecure.");
  };
  Object.defineProperty(globalThis, "localStorage", { get: blocked, configurable: true });
  try {
    assert.equal(load_open_tab(), "home");
    assert.doesNotThrow(() => store_open_tab("auto"));
  } finally {
    delete globalThis.localStorage;
  }
  const kept = new Map();
  Object.defineProperty(globalThis, "localStorage", {
    value: { getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, v) },
    configurable: true,
  });
  try {
    store_open_tab("settings");
    assert.equal(load_open_tab(), "settings", "without an argument the page's own store is used");
  } finally {
    delete globalThis.localStorage;
  }
});

test("the os comes from the address when it names one, else from the user agent", () => {
  assert.equal(choose_os("?os=macos", "Windows NT"), "macos");
  assert.equal(choose_os("?os=linux", "Mac OS X"), "linux");
  assert.equal(choose_os("?os=beos", "Mozilla/5.0 (Windows NT 10.0)"), "windows");
  assert.equal(choose_os("", "Mozilla/5.0 (Macintosh; Intel Mac OS X)"), "macos");
  assert.equal(page_os("Mozilla/5.0 (X11; Linux x86_64)"), "linux");
  assert.equal(page_os("WINDOWS"), "windows");
});

test("there are 22 icons", () => {
  assert.equal(ICON_NAMES.length, 22);
});

test("preview backend: a session starts, extends and ends", async () => {
  let now = 1_000_000;
  const backend = preview_backend(() => now, "linux");
  const started = await backend.activate(30);
  assert.equal(started.active, true);
  assert.equal(started.untilMs, now + 1_800_000);
  assert.equal((await backend.getSettings()).lastMinutes, 30);
  now += 600_000;
  const extended = await backend.extendSession(30);
  assert.equal(extended.durationMs, 1_200_000 + 1_800_000);
  assert.equal(extended.untilMs, now + 3_000_000);
  const ended = await backend.deactivate();
  assert.deepEqual([ended.active, ended.manual, ended.untilMs, ended.durationMs], [false, false, null, null]);
  await assert.rejects(backend.extendSession(30), { message: "no timed session to extend" });
  await backend.activate(null);
  await assert.rejects(backend.extendSession(30), { message: "no timed session to extend" });
});

test("preview backend: answers are copies and system info follows the os", async () => {
  const backend = preview_backend(() => 0, "macos");
  const settings = await backend.getSettings();
  settings.warnMin = 99;
  assert.equal((await backend.getSettings()).warnMin, 5);
  assert.deepEqual(await backend.systemInfo(), { os: "macos", version: "1.1.0", fullscreenSupported: false });
  assert.equal((await preview_backend(() => 0).systemInfo()).fullscreenSupported, true);
  const saved = await backend.saveSettings({ ...settings, keepDisplay: false });
  assert.equal(saved.warnMin, 99, "stored unchanged, without clean-up");
  assert.equal((await backend.getState()).keepDisplay, false);
  assert.deepEqual(await backend.listVolumes(), ["Backup", "USB Stick"]);
  assert.deepEqual(await backend.getStats(7), []);
  assert.equal(await backend.setAutostart(true), true);
  assert.equal(await backend.autostartEnabled(), true);
});

test("preview backend: the default settings in the native key order", async () => {
  const settings = await preview_backend().getSettings();
  assert.equal(
    JSON.stringify(settings),
    '{"keepDisplay":true,"lockScreen":false,"schedule":{"enabled":false,"days":[true,true,true,true,true,false,false],"startMin":540,"endMin":1080},"apps":{"enabled":false,"entries":[]},"network":{"enabled":false,"thresholdKbps":500,"graceMin":5},"fullscreen":{"enabled":false},"power":{"onlyOnAc":false,"batteryFloorEnabled":true,"batteryFloor":20},"hotkey":{"enabled":true,"accelerator":"CommandOrControl+Alt+D"},"lastMinutes":null,"warnMin":5,"onFinish":"none","devices":{"enabled":false,"names":[]},"profiles":[],"activeProfile":null}',
  );
});
