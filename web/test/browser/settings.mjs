// The Settings tab: recorder, activity card, autostart and the notes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { ref } from "../support/fixture.mjs";

const row = (date, awakeS, extra = {}) => ({
  date, awakeS, manualS: 0, scheduleS: 0, appS: 0, networkS: 0, fullscreenS: 0, deviceS: 0, ...extra,
});

export function settings_suite(fx) {
  test("the shortcut recorder records, refuses, stops on Escape and takes every key", async () => {
    const page = await fx.open({ tab: "settings" });
    assert.equal(await page.textContent(ref("combo")), "Ctrl + Alt + D");
    await page.click(ref("record"));
    assert.equal(await page.textContent(ref("combo")), "Press the combination…");
    assert.equal(await page.getAttribute(ref("combo"), "class"), "combo recording");
    assert.equal(await page.getAttribute(ref("record"), "aria-pressed"), "true");
    // Every key goes to the recorder now; the note says so and how to stop.
    assert.equal(await page.isVisible(ref("hotkey-keys")), true);
    assert.equal(
      await page.textContent(ref("hotkey-keys")),
      "While recording, every key goes to the shortcut, Tab, Enter and Space too. Esc stops recording.",
    );
    assert.match(await page.getAttribute(ref("record"), "aria-describedby"), /\bhotkey-keys\b/);

    await page.keyboard.press("k");
    assert.equal(await page.textContent(ref("hotkey-hint")), "Use at least Ctrl, Alt or Cmd together with a key.");
    await page.keyboard.press("Control");
    assert.equal(await page.textContent(ref("combo")), "Press the combination…", "a bare modifier changes nothing");
    await page.keyboard.press("Control+Alt+k");
    await page.waitForFunction(() => document.querySelector('[data-ref="combo"]').textContent === "Ctrl + Alt + K");
    assert.equal(await page.textContent(ref("hotkey-hint")), "");

    assert.equal(await page.isVisible(ref("hotkey-keys")), false, "the note goes with the recording");

    await page.click(ref("record"));
    await page.keyboard.press("Tab");
    assert.equal(await page.textContent(ref("hotkey-hint")), "Use at least Ctrl, Alt or Cmd together with a key.", "Tab is recorded, not moved by");
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible(ref("hotkey-keys")), false);
    assert.equal(await page.textContent(ref("combo")), "Ctrl + Alt + K");
    assert.equal(await page.getAttribute(ref("combo"), "class"), "combo");

    // While recording, typing anywhere goes to the recorder.
    await page.click(ref("record"));
    await page.click("#tab-home");
    await page.click(ref("input"));
    await page.keyboard.type("45");
    assert.equal(await page.inputValue(ref("input")), "");
    assert.equal(await page.textContent(ref("hotkey-hint")), "Use at least Ctrl, Alt or Cmd together with a key.");
    await page.keyboard.press("Escape");
    await page.keyboard.type("45");
    assert.equal(await page.inputValue(ref("input")), "45", "typing works again once stopped");
    await page.close();
  });

  test("the activity card: three days, newest last, a 4 % minimum bar, today's reasons", async () => {
    const today = new Date();
    const key = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    const day = (back) => key(new Date(today.getFullYear(), today.getMonth(), today.getDate() - back, 12));
    const stats = [row(day(2), 20), row(day(1), 10000), row(day(0), 3725, { manualS: 3725, scheduleS: 60 })];
    const page = await fx.open({ tab: "settings", shell: { stats } });
    await page.waitForSelector(`${ref("stats")} .bar`);
    assert.equal(await page.textContent(`${ref("stats")} .stat-head strong`), "1 h 2 min");
    assert.deepEqual(
      await page.$$eval(`${ref("stats")} .stat-reasons li`, (l) => l.map((x) => x.textContent)),
      ["Manual1 h 2 min", "Schedule1 min"],
    );
    const bars = await page.$$eval(`${ref("stats")} .bar`, (b) =>
      b.map((x) => ({ style: x.getAttribute("style"), height: x.getBoundingClientRect().height })),
    );
    assert.equal(bars.length, 3);
    assert.deepEqual(bars.map((b) => b.style), ["height: 4%", "height: 100%", "height: 37%"]);
    assert.ok(bars[0].height >= 4 && bars[0].height < 6, `minimum bar ${bars[0].height}`);
    assert.ok(bars[1].height > 2 * bars[2].height, "inline heights apply under the policy");
    const sr = await page.$$eval(`${ref("stats")} .sr`, (s) => s.map((x) => x.textContent));
    assert.match(sr[2], /^[A-Z][a-z]+day: 1 h 2 min$/);
    await page.close();
  });

  test("statistics without any time, and the battery note from telemetry", async () => {
    const page = await fx.open({ tab: "settings", shell: { stats: [row("2026-03-01", 0)] } });
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.cmd === "get_stats"));
    assert.equal(await page.textContent(ref("stats")), "No data yet. It is stored on this computer only.");
    assert.equal(await page.textContent(ref("battery")), "No battery: desktop computer");
    await page.evaluate(() => window.__fakeShell.emit("telemetry", { netBytesPerSec: 0, onAc: false, batteryPct: 80 }));
    assert.equal(await page.textContent(ref("battery")), "Battery: 80% (on battery)");
    await page.evaluate(() => window.__fakeShell.emit("telemetry", { netBytesPerSec: 0, onAc: true, batteryPct: 81 }));
    assert.equal(await page.textContent(ref("battery")), "Battery: 81% (charging)");
    assert.equal(await page.textContent(ref("about")), "Version 1.6.0 · Quoxa Labs");
    await page.close();
  });

  test("autostart follows the state the program reports", async () => {
    const page = await fx.open({ tab: "settings", shell: { autostartStaysOff: true } });
    await page.click(`label[for="autostart"]`);
    await page.waitForFunction(() => window.__fakeShell.calls.some((c) => c.cmd === "set_autostart"));
    await page.waitForFunction(() => !document.querySelector('[data-ref="autostart"]').checked);
    assert.equal(await page.isVisible(ref("settings-error")), false);
    await page.close();
  });

  test("settings switches and selects save", async () => {
    const page = await fx.open({ tab: "settings", shell: {} });
    await page.selectOption(ref("warn"), "0");
    await page.selectOption(ref("finish"), "sleep");
    await page.selectOption(ref("floor-pct"), "50");
    await page.click(`label[for="display"]`);
    await page.waitForFunction(() => window.__fakeShell.state.settings.keepDisplay === false);
    const s = await page.evaluate(() => window.__fakeShell.state.settings);
    assert.deepEqual([s.warnMin, s.onFinish, s.power.batteryFloor], [0, "sleep", 50]);
    assert.deepEqual(await page.$$eval(`${ref("warn")} option`, (o) => o.map((x) => x.textContent)), [
      "Never", "1 min before", "5 min before", "10 min before", "15 min before",
    ]);
    await page.close();
  });
}
