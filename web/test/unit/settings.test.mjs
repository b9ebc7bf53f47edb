import { test } from "node:test";
import assert from "node:assert/strict";
import { accelerator_from_key, accelerator_label } from "../../src/shortcut.js";
import { local_date_key, weekday_index, stats_view } from "../../src/stats.js";

const key = (code, mods = {}) => ({ code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

test("accelerator_from_key", () => {
  for (const [event, os, want] of [
    [key("KeyD", { ctrlKey: true, altKey: true }), "windows", "CommandOrControl+Alt+D"],
    [key("KeyD", { metaKey: true, altKey: true }), "macos", "CommandOrControl+Alt+D"],
    [key("KeyD", { ctrlKey: true }), "macos", "Control+D"],
    [key("KeyK", { ctrlKey: true, shiftKey: true }), "windows", "CommandOrControl+Shift+K"],
    [key("KeyK", { shiftKey: true }), "windows", null],
    [key("KeyK"), "linux", null],
    [key("F8"), "windows", "F8"],
    [key("F8", { shiftKey: true }), "windows", "Shift+F8"],
    [key("F24"), "linux", "F24"],
    [key("F25"), "linux", null],
    [key("KeyL", { metaKey: true }), "windows", "Super+L"],
    [key("Numpad1", { ctrlKey: true }), "windows", null],
    [key("Comma", { ctrlKey: true }), "windows", null],
    [key("MediaPlayPause", { ctrlKey: true }), "windows", null],
    [key("Digit5", { altKey: true }), "linux", "Alt+5"],
    [key("ArrowUp", { ctrlKey: true }), "linux", "CommandOrControl+Up"],
    [key("PageDown", { altKey: true }), "linux", "Alt+PageDown"],
    [key("Space", { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), "linux", "CommandOrControl+Super+Alt+Shift+Space"],
    // AZERTY: the key in the Q position types "a" but records as Q.
    [{ ...key("KeyQ", { ctrlKey: true }), key: "a" }, "windows", "CommandOrControl+Q"],
  ]) {
    assert.equal(accelerator_from_key(event, os), want, `${JSON.stringify(event)} ${os}`);
  }
});

test("accelerator_label for the three systems", () => {
  assert.equal(accelerator_label("CommandOrControl+Alt+D", "windows"), "Ctrl + Alt + D");
  assert.equal(accelerator_label("CommandOrControl+Alt+D", "macos"), "⌘⌥D");
  assert.equal(accelerator_label("Control+Shift+Super+K", "macos"), "⌃⇧⌘K");
  assert.equal(accelerator_label("Super+L", "windows"), "Win + L");
  assert.equal(accelerator_label("Super+L", "linux"), "Super + L");
  assert.equal(accelerator_label("Command+Shift+F8", "linux"), "Ctrl + Shift + F8");
});

test("local_date_key and weekday_index", () => {
  assert.equal(local_date_key(new Date(2026, 2, 1, 0, 30).getTime()), "2026-03-01");
  assert.equal(local_date_key(new Date(2026, 11, 31, 23, 59).getTime()), "2026-12-31");
  assert.equal(weekday_index("2026-03-02"), 0, "a Monday");
  assert.equal(weekday_index("2026-03-08"), 6, "a Sunday");
});

const row = (date, awakeS, extra = {}) => ({
  date, awakeS, manualS: 0, scheduleS: 0, appS: 0, networkS: 0, fullscreenS: 0, deviceS: 0, ...extra,
});

test("stats_view: nothing to show without rows or time", () => {
  const now = new Date(2026, 2, 4, 15).getTime();
  assert.equal(stats_view([], now), null);
  assert.equal(stats_view([row("2026-03-04", 0), row("2026-03-03", 0)], now), null);
});

test("stats_view: today, its reasons and the bars", () => {
  const now = new Date(2026, 2, 4, 15).getTime();
  const view = stats_view(
    [row("2026-03-02", 20), row("2026-03-03", 10000), row("2026-03-04", 3725, { manualS: 3725, appS: 100 })],
    now,
  );
  assert.equal(view.today_seconds, 3725);
  assert.deepEqual(view.reasons, [
    { label: "statManual", seconds: 3725 },
    { label: "statApp", seconds: 100 },
  ]);
  assert.deepEqual(view.bars.map((b) => b.percent), [4, 100, 37]);
  assert.deepEqual(view.bars.map((b) => b.weekday), [0, 1, 2]);
  const no_today = stats_view([row("2026-03-02", 60)], now);
  assert.equal(no_today.today_seconds, 0);
  assert.deepEqual(no_today.reasons, []);
});
