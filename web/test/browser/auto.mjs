// The Automatic tab: rules, catalogues and profiles.
import { test } from "node:test";
import assert from "node:assert/strict";
import { ref } from "../support/fixture.mjs";
import { default_settings } from "../../src/settings_defaults.js";

const saved = (page) => page.evaluate(() => window.__fakeShell.state.settings);
const saves = (page) => page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "save_settings").length);

export function auto_suite(fx) {
  test("switching each rule on shows its details and saves it", async () => {
    const page = await fx.open({ tab: "auto", shell: {} });
    for (const [id, details, key] of [
      ["sched", "sched-details", "schedule"],
      ["apps", "apps-details", "apps"],
      ["net", "net-details", "network"],
      ["dev", "dev-details", "devices"],
      ["fs", null, "fullscreen"],
    ]) {
      if (details) assert.equal(await page.isVisible(ref(details)), false, id);
      await page.click(`label[for="${id}"]`);
      await page.waitForFunction((k) => window.__fakeShell.state.settings[k].enabled === true, key);
      // The tab is redrawn when the answer arrives, a moment after the save.
      if (details) await page.waitForSelector(`${ref(details)}:not([hidden])`);
      assert.equal(await page.isChecked(ref(id)), true, id);
    }
    // Switching on the application and drive rules loaded their catalogues.
    await page.waitForSelector(`${ref("suggestions")} [data-add="OBS Studio"]`);
    await page.waitForSelector(`${ref("dev-suggestions")} [data-add="Backup"]`);
    await page.click(`label[for="sched"]`);
    await page.waitForFunction(() => window.__fakeShell.state.settings.schedule.enabled === false);
    await page.waitForSelector(ref("sched-details"), { state: "hidden" });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("adding applications from a suggestion and by typing", async () => {
    const page = await fx.open({ tab: "auto" });
    await page.click(`label[for="apps"]`);
    await page.waitForSelector(`${ref("suggestions")} .app-btn`);
    assert.deepEqual(
      await page.$$eval(`${ref("suggestions")} .app-name`, (n) => n.map((x) => x.textContent)),
      ["Google Chrome", "Microsoft Teams", "OBS Studio"],
    );
    assert.equal(await page.textContent(ref("app-list")), "No apps chosen yet.");
    await page.click(`[data-add="OBS Studio"]`);
    await page.waitForSelector(`${ref("app-list")} [data-remove="OBS Studio"]`);
    assert.equal(await page.textContent(`${ref("app-list")} .avatar`), "OS");
    assert.equal(await page.$(`${ref("suggestions")} [data-add="OBS Studio"]`), null);

    await page.fill(ref("app-input"), " blender ");
    await page.press(ref("app-input"), "Enter");
    await page.fill(ref("app-input"), "microsoft teams");
    await page.press(ref("app-input"), "Enter");
    await page.fill(ref("app-input"), "obs STUDIO");
    await page.press(ref("app-input"), "Enter");
    await page.waitForSelector(`${ref("app-list")} [data-remove="Microsoft Teams"]`);
    assert.deepEqual(
      await page.$$eval(`${ref("app-list")} [data-remove]`, (b) => b.map((x) => x.dataset.remove)),
      ["blender", "Microsoft Teams", "OBS Studio"],
    );
    assert.equal(await page.inputValue(ref("app-input")), "");
    assert.equal(
      await page.getAttribute(`[data-remove="Microsoft Teams"]`, "aria-label"),
      "Remove Microsoft Teams",
    );
    const names = await page.$$eval(`${ref("app-names")} option`, (o) => o.map((x) => x.value));
    assert.deepEqual(names, ["Google Chrome", "Microsoft Teams", "OBS Studio", "Spotify", "Visual Studio Code"]);

    await page.click(`[data-remove="blender"]`);
    await page.waitForSelector(`[data-remove="blender"]`, { state: "detached" });
    await page.close();
  });

  test("a refused time brings back the stored time; an overnight window is kept", async () => {
    const page = await fx.open({ tab: "auto", shell: {} });
    await page.click(`label[for="sched"]`);
    await page.waitForSelector(`${ref("sched-details")}:not([hidden])`);
    assert.equal(await page.inputValue(ref("start")), "09:00");
    await page.fill(ref("start"), "22:00");
    await page.fill(ref("end"), "06:00");
    await page.waitForFunction(() => window.__fakeShell.state.settings.schedule.endMin === 360);
    assert.equal((await saved(page)).schedule.startMin, 1320);
    const before = await saves(page);
    await page.$eval(ref("start"), (input) => {
      input.value = "";
      input.dispatchEvent(new Event("change", { bubbles: true }));
    });
    assert.equal(await page.inputValue(ref("start")), "22:00");
    assert.equal(await saves(page), before, "nothing saved");

    await page.click(`.day[data-day="5"]`);
    await page.waitForFunction(() => window.__fakeShell.state.settings.schedule.days[5] === true);
    await page.waitForSelector(`.day[data-day="5"][aria-pressed="true"]`);
    assert.equal(await page.getAttribute(`.day[data-day="5"]`, "title"), "Saturday");
    assert.equal(await page.isVisible(ref("allday")), false);
    await page.fill(ref("end"), "22:00");
    await page.waitForSelector(`${ref("allday")}:not([hidden])`);
    await page.close();
  });

  test("profiles: save, modify, clear the mark, choose none, apply, delete", async () => {
    const page = await fx.open({ tab: "auto" });
    const options = () => page.$$eval(`${ref("profile")} option`, (o) => o.map((x) => x.textContent));
    assert.equal(await page.isDisabled(ref("prof-delete")), true);
    await page.fill(ref("prof-name"), "  Work ");
    await page.press(ref("prof-name"), "Enter");
    await page.waitForFunction(() => document.querySelector('[data-ref="profile"]').value === "Work");
    assert.deepEqual(await options(), ["No profile", "Work"]);
    assert.equal(await page.inputValue(ref("prof-name")), "");
    assert.equal(await page.isEnabled(ref("prof-delete")), true);

    await page.click(`label[for="net"]`);
    await page.waitForFunction(() => document.querySelector('[data-ref="profile"]').selectedOptions[0]?.textContent === "Work (modified)");

    await page.press(ref("prof-name"), "Enter");
    await page.waitForFunction(() => document.querySelector('[data-ref="profile"]').selectedOptions[0]?.textContent === "Work");

    await page.click(`label[for="net"]`);
    await page.waitForFunction(() => !document.querySelector('[data-ref="net"]').checked);
    await page.selectOption(ref("profile"), "");
    await page.waitForFunction(() => document.querySelector('[data-ref="prof-delete"]').disabled);
    assert.equal(await page.isChecked(ref("net")), false, "the rules stay as they are");

    await page.selectOption(ref("profile"), "Work");
    await page.waitForFunction(() => document.querySelector('[data-ref="net"]').checked);
    assert.equal(await page.isVisible(ref("net-details")), true);

    await page.click(ref("prof-delete"));
    await page.waitForFunction(() => document.querySelectorAll('[data-ref="profile"] option').length === 1);
    assert.equal(await page.isDisabled(ref("prof-delete")), true);
    await page.close();
  });

  test("network selects, live rate, and full screen where it is unsupported", async () => {
    const page = await fx.open({ tab: "auto", shell: { fullscreenSupported: false } });
    await page.click(`label[for="net"]`);
    await page.waitForSelector(`${ref("net-details")}:not([hidden])`);
    assert.deepEqual(
      await page.$$eval(`${ref("net-threshold")} option`, (o) => o.map((x) => x.textContent)),
      ["100 KB/s", "500 KB/s", "1 MB/s", "5 MB/s"],
    );
    assert.equal(await page.textContent(ref("net-now")), "Now: 0 KB/s");
    await page.evaluate(() => window.__fakeShell.emit("telemetry", { netBytesPerSec: 1048576, onAc: false, batteryPct: 80 }));
    assert.equal(await page.textContent(ref("net-now")), "Now: 1 MB/s");
    await page.selectOption(ref("net-grace"), "30");
    await page.waitForFunction(() => window.__fakeShell.state.settings.network.graceMin === 30);

    assert.equal(await page.isDisabled(ref("fs")), true);
    assert.equal(await page.textContent(ref("fs-desc")), "Fullscreen games, videos or slides. Available on Windows only.");
    await page.close();
  });

  test("changes made while a save is unanswered are all kept", async () => {
    const page = await fx.open({ tab: "auto", shell: {} });
    await page.evaluate(() => (window.__fakeShell.holdSaves = true));
    await page.click(`label[for="sched"]`);
    await page.waitForFunction(() => window.__fakeShell.heldSaves() === 1);
    await page.click(`label[for="net"]`);
    await page.click(`label[for="dev"]`);
    assert.equal(await page.evaluate(() => window.__fakeShell.heldSaves()), 1, "later changes wait");
    assert.equal(await page.isChecked(ref("net")), true, "the user's change stays on screen");
    await page.evaluate(() => {
      window.__fakeShell.holdSaves = false;
      window.__fakeShell.releaseSaves();
    });
    await page.waitForFunction(() => window.__fakeShell.state.settings.devices.enabled === true);
    const s = await saved(page);
    assert.deepEqual([s.schedule.enabled, s.network.enabled, s.devices.enabled], [true, true, true]);
    assert.equal(await saves(page), 2, "the waiting changes went out together");
    for (const id of ["sched", "net", "dev"]) assert.equal(await page.isChecked(ref(id)), true, id);
    await page.close();
  });

  test("a failed save shows the banner and redraws from the stored settings", async () => {
    const page = await fx.open({ tab: "auto", shell: {} });
    await page.evaluate(() => (window.__fakeShell.state.saveError = "Permission denied (os error 13)"));
    await page.click(`label[for="net"]`);
    await page.waitForFunction(() => !document.querySelector('[data-ref="net"]').checked);
    assert.equal(await page.isVisible(ref("net-details")), false);
    // Told where the change was made, and on Settings too.
    assert.equal(await page.textContent(ref("auto-error")), "Could not save: Permission denied (os error 13)");
    assert.equal(await page.isVisible(ref("auto-error")), true);
    await page.click("#tab-settings");
    assert.equal(await page.textContent(ref("settings-error")), "Could not save: Permission denied (os error 13)");
    await page.evaluate(() => (window.__fakeShell.state.saveError = null));
    await page.click(`label[for="lock"]`);
    await page.waitForSelector(`${ref("settings-error")}[hidden]`, { state: "attached" });
    await page.waitForSelector(`${ref("auto-error")}[hidden]`, { state: "attached" });
    await page.close();
  });

  test("a failed save made on Settings leaves the Automatic tab's banner hidden", async () => {
    const page = await fx.open({ tab: "settings", shell: {} });
    await page.evaluate(() => (window.__fakeShell.state.saveError = "disk full"));
    await page.click(`label[for="lock"]`);
    await page.waitForSelector(`${ref("settings-error")}:not([hidden])`);
    assert.equal(await page.isVisible(ref("auto-error")), false);
    await page.click("#tab-auto");
    assert.equal(await page.isVisible(ref("auto-error")), false);
    await page.close();
  });

  test("the banner of a failed save stays in sight while the tab scrolls", async () => {
    const page = await fx.open({ tab: "auto", shell: {}, context: { viewport: { width: 360, height: 560 } } });
    await page.evaluate(() => (window.__fakeShell.state.saveError = "disk full"));
    await page.click(`label[for="fs"]`);
    await page.waitForSelector(`${ref("auto-error")}:not([hidden])`);
    const seen = await page.evaluate(() => {
      window.scrollTo(0, document.documentElement.scrollHeight);
      const banner = document.querySelector('[data-ref="auto-error"]').getBoundingClientRect();
      const title = document.querySelector(".titlebar").getBoundingClientRect();
      return { scrolled: window.scrollY > 0, top: banner.top, under: title.bottom };
    });
    assert.ok(seen.scrolled);
    assert.ok(Math.abs(seen.top - seen.under) <= 1, `the banner at ${seen.top}, the title bar ends at ${seen.under}`);
    await page.close();
  });

  test("keyboard focus stays in the list when a tag is removed or a suggestion added", async () => {
    const settings = default_settings();
    settings.apps = { enabled: true, entries: ["Audacity", "Blender", "Zoom"].map((name) => ({ name, process: "" })) };
    const page = await fx.open({ tab: "auto", shell: { settings } });
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        return el.dataset.remove ?? el.dataset.add ?? el.dataset.ref ?? el.tagName;
      });
    const remove_with_enter = async (name) => {
      await page.focus(`${ref("app-list")} [data-remove="${name}"]`);
      await page.keyboard.press("Enter");
      await page.waitForSelector(`${ref("app-list")} [data-remove="${name}"]`, { state: "detached" });
    };
    await remove_with_enter("Audacity");
    assert.equal(await focused(), "Blender", "the next tag");
    await remove_with_enter("Zoom");
    assert.equal(await focused(), "Blender", "the tag before the last one");
    await remove_with_enter("Blender");
    assert.equal(await focused(), "app-list", "the list, once empty");
    // Tab goes on from there, not from the top of the page.
    await page.keyboard.press("Tab");
    assert.notEqual(await focused(), "BODY");
    assert.equal(await page.evaluate(() => document.querySelector('[data-ref="apps-details"]').contains(document.activeElement)), true);

    await page.waitForSelector(`${ref("suggestions")} [data-add="OBS Studio"]`);
    await page.focus(`${ref("suggestions")} [data-add="OBS Studio"]`);
    await page.keyboard.press("Enter");
    await page.waitForSelector(`${ref("app-list")} [data-remove="OBS Studio"]`);
    assert.equal(await focused(), "suggestions", "the suggestion list, now that none is left");
    await page.close();
  });

  test("a thirteenth profile is refused with a message at the form, and the typed name stays", async () => {
    const settings = default_settings();
    settings.profiles = Array.from({ length: 12 }, (_, i) => ({
      name: "P" + (i + 1), schedule: settings.schedule, apps: settings.apps, network: settings.network,
      fullscreen: settings.fullscreen, devices: settings.devices,
    }));
    const page = await fx.open({ tab: "auto", shell: { settings } });
    const before = await saves(page);
    await page.fill(ref("prof-name"), "Thirteen");
    await page.press(ref("prof-name"), "Enter");
    assert.equal(await page.textContent(ref("prof-error")), "You can keep up to 12 profiles. Delete one to save a new one.");
    assert.equal(await page.inputValue(ref("prof-name")), "Thirteen");
    assert.equal(await page.getAttribute(ref("prof-name"), "aria-invalid"), "true");
    assert.equal(await saves(page), before, "nothing sent");

    // Replacing an existing one is still allowed.
    await page.fill(ref("prof-name"), "p3");
    await page.press(ref("prof-name"), "Enter");
    await page.waitForFunction(() => window.__fakeShell.state.settings.activeProfile === "p3");
    assert.equal(await page.textContent(ref("prof-error")), "");
    assert.equal(await page.getAttribute(ref("prof-name"), "aria-invalid"), null);

    // With one deleted, the new name fits.
    await page.click(ref("prof-delete"));
    await page.waitForFunction(() => window.__fakeShell.state.settings.profiles.length === 11);
    await page.fill(ref("prof-name"), "Thirteen");
    await page.press(ref("prof-name"), "Enter");
    await page.waitForFunction(() => window.__fakeShell.state.settings.activeProfile === "Thirteen");
    assert.equal((await saved(page)).profiles.length, 12);
    await page.close();
  });

  test("disabled buttons look disabled and do not react to the pointer", async () => {
    const page = await fx.open({ tab: "auto" });
    const look = (selector) =>
      page.$eval(selector, (el) => ({ opacity: Number(getComputedStyle(el).opacity), cursor: getComputedStyle(el).cursor }));
    assert.equal(await page.isDisabled(ref("prof-delete")), true);
    const disabled = await look(ref("prof-delete"));
    assert.ok(disabled.opacity <= 0.5, `opacity ${disabled.opacity}`);
    assert.equal(disabled.cursor, "not-allowed");
    await page.fill(ref("prof-name"), "Work");
    await page.press(ref("prof-name"), "Enter");
    await page.waitForSelector(`${ref("prof-delete")}:not([disabled])`);
    assert.equal((await look(ref("prof-delete"))).opacity, 1);

    // The install button while an installation runs.
    await page.click("#tab-home");
    const install = await page.evaluate(() => {
      const button = document.querySelector('[data-ref="update-now"]');
      document.querySelector('[data-ref="update"]').hidden = false;
      button.disabled = true;
      return { opacity: Number(getComputedStyle(button).opacity) };
    });
    assert.ok(install.opacity <= 0.5, `opacity ${install.opacity}`);
    await page.hover(ref("update-now"), { force: true });
    assert.equal(await page.$eval(ref("update-now"), (b) => getComputedStyle(b).filter), "none");
    await page.close();
  });
}
