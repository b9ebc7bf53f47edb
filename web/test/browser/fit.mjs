// The page at the window's default and smallest size, in every language: long
// native texts wrap inside the window, every chosen value and example text is
// readable in full, text never runs under a control, and the chips share the
// width equally.
import { test } from "node:test";
import assert from "node:assert/strict";
import { ref } from "../support/fixture.mjs";
import { default_settings } from "../../src/settings_defaults.js";

const SIZES = [
  { width: 420, height: 700 },
  { width: 360, height: 560 },
];
const LOCALES = { es: "es-ES", en: "en-US", fr: "fr-FR", de: "de-DE", pt: "pt-PT" };

// A lock or sleep failure as the system words it, with the long dotted names
// that have no break point.
export const LONG_NOTICE =
  "Could not put the computer to sleep: org.freedesktop.login1.Suspend: " +
  "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired: Interactive authentication required.";
const LONG_ERROR = "/home/someone/.local/share/com.quoxalabs.noctavo/settings.json.tmp-4242-permission-denied-by-policy";

// Settings with every rule on, so every details block with a field is shown.
function everything_on() {
  const s = default_settings();
  s.schedule.enabled = true;
  s.apps = { enabled: true, entries: [{ name: "OBS Studio", process: "obs64" }] };
  s.network.enabled = true;
  s.devices = { enabled: true, names: ["Backup"] };
  s.profiles = [{ name: "Work", schedule: s.schedule, apps: s.apps, network: s.network, fullscreen: s.fullscreen, devices: s.devices }];
  s.activeProfile = "Work";
  return s;
}

// Runs in the page: what is wider than the window, and where a control's box
// leaves its bar or card.
function overflow_report() {
  const doc = document.documentElement;
  const out = [];
  if (doc.scrollWidth > window.innerWidth) out.push(`page ${doc.scrollWidth}px wide in a ${window.innerWidth}px window`);
  for (const el of document.querySelectorAll(".panel:not([hidden]) *")) {
    if (el.getClientRects().length === 0) continue;
    const box = el.getBoundingClientRect();
    if (box.right > window.innerWidth + 0.5 || box.left < -0.5) {
      out.push(`${el.dataset.ref ?? el.className ?? el.tagName} spans ${Math.round(box.left)}..${Math.round(box.right)}`);
    }
  }
  return out;
}

// Runs in the page: every shown drop-down, with each of its options chosen in
// turn, must show the option's whole text inside its box; every row's text
// must stay clear of the row's control; every example text must fit its field.
function clipped_texts() {
  const problems = [];
  const canvas = document.createElement("canvas").getContext("2d");
  const text_width = (el, text) => {
    const style = getComputedStyle(el);
    canvas.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    return canvas.measureText(text).width;
  };
  const room = (el) => {
    const style = getComputedStyle(el);
    return el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  };
  const name = (el) => el.dataset.ref ?? el.id;
  const shown = (el) => el.getClientRects().length > 0;
  const panel = document.querySelector(".panel:not([hidden])");
  for (const select of panel.querySelectorAll("select")) {
    if (!shown(select)) continue;
    const kept = select.value;
    for (const option of select.options) {
      select.value = option.value;
      const need = text_width(select, option.textContent);
      if (need > room(select) + 0.5) {
        problems.push(`${name(select)} shows ${Math.round(room(select))}px of "${option.textContent}" (${Math.round(need)}px)`);
      }
    }
    select.value = kept;
    const box = select.getBoundingClientRect();
    const card = select.closest(".card").getBoundingClientRect();
    if (box.right > card.right || box.left < card.left) problems.push(`${name(select)} leaves its card`);
  }
  for (const row of panel.querySelectorAll(".row")) {
    if (!shown(row)) continue;
    const text = row.querySelector(".row-text");
    const control = row.querySelector(":scope > input, :scope > select");
    const t = text.getBoundingClientRect();
    const c = control.getBoundingClientRect();
    const apart = t.right <= c.left + 0.5 || c.top >= t.bottom - 0.5;
    if (!apart) problems.push(`${name(control)}: its row's text (${Math.round(t.left)}..${Math.round(t.right)}) runs under it (${Math.round(c.left)}..)`);
    for (const part of text.children) {
      if (part.scrollWidth > part.clientWidth + 0.5) problems.push(`${name(control)}: "${part.textContent}" is wider than its block`);
    }
  }
  for (const input of panel.querySelectorAll("input[placeholder]")) {
    if (!shown(input)) continue;
    const need = text_width(input, input.placeholder);
    if (need > room(input) + 0.5) {
      problems.push(`${name(input)} shows ${Math.round(room(input))}px of "${input.placeholder}" (${Math.round(need)}px)`);
    }
  }
  return problems;
}

// Runs in the page: each chip's width and whether its label keeps to one line
// inside the pill.
function chip_report() {
  return [...document.querySelectorAll(".chip")].map((chip) => {
    const range = document.createRange();
    range.selectNodeContents(chip);
    return {
      label: chip.textContent,
      width: chip.getBoundingClientRect().width,
      lines: new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size,
      fits: chip.scrollWidth <= chip.clientWidth,
    };
  });
}

export function fit_suite(fx) {
  for (const viewport of SIZES) {
    test(`at ${viewport.width}px long native texts wrap inside the window`, async () => {
      const page = await fx.open({ clock: true, shell: { update: "1.7.0", settings: { ...default_settings(), warnMin: 5 } }, context: { viewport } });
      await page.evaluate((text) => {
        window.__fakeShell.emit("notice", text);
        window.__fakeShell.emit("awake-state", {
          active: true, manual: true, untilMs: Date.now() + 240000, durationMs: 1800000, keepDisplay: true,
          auto: { reasons: [], block: null, matchedApp: null, matchedDevice: null },
        });
      }, LONG_NOTICE);
      await page.clock.runFor(5000);
      await page.waitForSelector(`${ref("update")}:not([hidden])`);
      assert.equal(await page.textContent(ref("notice-text")), LONG_NOTICE);
      assert.equal(await page.isVisible(ref("ending")), true);
      assert.deepEqual(await page.evaluate(overflow_report), [], "home");
      const close = await page.$eval(ref("notice-close"), (b) => b.getBoundingClientRect().right);
      assert.ok(close <= viewport.width, `Dismiss ends at ${close}`);
      // The button still works where it is drawn.
      await page.click(ref("notice-close"));
      assert.equal(await page.isVisible(ref("notice")), false);

      // A save that fails with a long path, on both tabs that show it.
      await page.evaluate((text) => (window.__fakeShell.state.saveError = text), LONG_ERROR);
      await page.click("#tab-auto");
      await page.click(`label[for="net"]`);
      await page.waitForSelector(`${ref("auto-error")}:not([hidden])`);
      assert.deepEqual(await page.evaluate(overflow_report), [], "automatic");
      await page.click("#tab-settings");
      assert.equal(await page.isVisible(ref("settings-error")), true);
      assert.deepEqual(await page.evaluate(overflow_report), [], "settings");
      await page.close();
    });
  }

  for (const [lang, locale] of Object.entries(LOCALES)) {
    test(`${lang}: at both sizes chosen values, row texts and example texts read in full, and the chips share the width`, async () => {
      const settings = { ...everything_on(), onFinish: "sleep" };
      const page = await fx.open({ tab: "auto", shell: { settings }, context: { viewport: SIZES[0], locale } });
      assert.equal(await page.getAttribute("html", "lang"), lang);
      for (const viewport of SIZES) {
        await page.setViewportSize(viewport);
        await page.waitForFunction((width) => window.innerWidth === width, viewport.width);
        for (const tab of ["auto", "settings"]) {
          await page.click(`#tab-${tab}`);
          assert.deepEqual(await page.evaluate(clipped_texts), [], `${tab} at ${viewport.width}px`);
          assert.deepEqual(await page.evaluate(overflow_report), [], `${tab} at ${viewport.width}px`);
        }
        await page.click("#tab-home");
        // The labels are fitted when the chips change size, a frame after the resize.
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        const chips = await page.evaluate(chip_report);
        const widths = chips.map((c) => c.width);
        assert.ok(Math.max(...widths) - Math.min(...widths) < 0.5, `${viewport.width}px: widths ${widths.join(", ")}`);
        for (const chip of chips) {
          assert.equal(chip.lines, 1, `${viewport.width}px: "${chip.label}" wraps`);
          assert.ok(chip.fits, `${viewport.width}px: "${chip.label}" is wider than its pill`);
        }
      }
      await page.close();
    });
  }
}
