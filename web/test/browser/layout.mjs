// The window frame at its default and its smallest size: the floating tab bar
// and the sticky title bar never hide a control of any tab.
import { test } from "node:test";
import assert from "node:assert/strict";

const SIZES = [
  { width: 420, height: 700 },
  { width: 360, height: 560 },
];
const TABS = ["home", "auto", "settings"];

// Runs in the page: scrolls the open panel's controls, one after the other,
// to just under the title bar (the last ones end at the bottom of the page),
// and reports each one that is not fully visible between the two bars or
// whose centre hits something else.
function covered_controls() {
  const panel = document.querySelector(".panel:not([hidden])");
  const header = document.querySelector(".titlebar");
  const tabs = document.querySelector(".tabs");
  const controls = [...panel.querySelectorAll("button, input, select, a[href], [tabindex]:not([tabindex='-1'])")].filter(
    (el) => el !== panel && el.getClientRects().length > 0,
  );
  const name = (el) => el.dataset.ref ?? el.id ?? el.className;
  const problems = [];
  for (const el of controls) {
    window.scrollTo(0, el.getBoundingClientRect().top + window.scrollY - header.getBoundingClientRect().bottom - 8);
    const box = el.getBoundingClientRect();
    const top = header.getBoundingClientRect().bottom;
    const bottom = tabs.getBoundingClientRect().top;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (box.top < top - 0.5 || box.bottom > bottom + 0.5 || !el.contains(hit)) {
      problems.push(`${name(el)} at ${Math.round(box.top)}..${Math.round(box.bottom)} between bars ${Math.round(top)}..${Math.round(bottom)}, centre hits ${hit?.outerHTML.slice(0, 60)}`);
    }
  }
  return { count: controls.length, problems };
}

// Runs in the page: scrolls to the very end and describes the last control.
function last_control_at_end() {
  window.scrollTo(0, document.documentElement.scrollHeight);
  const panel = document.querySelector(".panel:not([hidden])");
  const controls = [...panel.querySelectorAll("button, input, select")].filter((el) => el.getClientRects().length > 0);
  const last = controls.at(-1);
  const box = last.getBoundingClientRect();
  const tabs = document.querySelector(".tabs").getBoundingClientRect();
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return {
    ref: last.dataset.ref,
    scrolled: window.scrollY > 0,
    clear: box.top >= 0 && box.bottom <= tabs.top,
    hit: last.contains(hit),
    tabs_bottom: tabs.bottom,
  };
}

const LAST = { home: "donate-short", auto: "fs", settings: "quit" };

// The largest difference of any colour channel between two pictures of the same
// size, decoded by the page itself. Gradients are dithered, so equal looks can
// differ by a step or two; a band or content showing through differs by far more.
async function largest_difference(page, a, b) {
  return page.evaluate(async ([x, y]) => {
    const pixels = async (bytes) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/png" }));
      const canvas = document.createElement("canvas");
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    };
    const [p, q] = [await pixels(x), await pixels(y)];
    let most = p.length === q.length ? 0 : 255;
    for (let i = 0; i < p.length && most < 255; i++) most = Math.max(most, Math.abs(p[i] - q[i]));
    return most;
  }, [[...a], [...b]]);
}
const DITHER = 4;

export function layout_suite(fx) {
  for (const viewport of SIZES) {
    test(`at ${viewport.width}x${viewport.height} every control of every tab scrolls clear of both bars`, async () => {
      for (const tab of TABS) {
        const page = await fx.open({ tab, query: "?os=linux", context: { viewport } });
        const end = await page.evaluate(last_control_at_end);
        assert.equal(end.ref, LAST[tab], `${tab}: the last control`);
        assert.ok(end.scrolled, `${tab}: the tab is taller than the window`);
        assert.ok(end.clear, `${tab}: ${end.ref} ends above the tab bar`);
        assert.ok(end.hit, `${tab}: ${end.ref} is on top at its centre`);
        assert.equal(end.tabs_bottom, viewport.height - 12, `${tab}: the tab bar floats 12px above the bottom edge`);
        const { count, problems } = await page.evaluate(covered_controls);
        assert.ok(count > 5, `${tab}: ${count} controls found`);
        assert.deepEqual(problems, [], tab);
        await page.close();
      }
    });
  }

  test("at the smallest size the custom Start button works by a plain click where it shows at the end", async () => {
    const page = await fx.open({ tab: "home", context: { viewport: SIZES[1] } });
    await page.fill('[data-ref="input"]', "45");
    // The mouse goes where the button is drawn after scrolling to the end,
    // without Playwright scrolling it anywhere else first.
    const centre = await page.evaluate(() => {
      window.scrollTo(0, document.documentElement.scrollHeight);
      const box = document.querySelector(".custom button[type=submit]").getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    assert.ok(centre.y < SIZES[1].height, "the button shows in the window");
    await page.mouse.click(centre.x, centre.y);
    assert.equal(await page.textContent('[data-ref="countdown"]'), "45:00");
    await page.close();
  });

  for (const scheme of ["light", "dark"]) {
    test(`the title bar shows the page's own background and hides what scrolls under it (${scheme})`, async () => {
      const page = await fx.open({ tab: "settings", scheme });
      // The empty middle of the bar, between the title and the status dot.
      const clip = await page.evaluate(() => {
        const bar = document.querySelector(".titlebar").getBoundingClientRect();
        const brand = document.querySelector(".brand").getBoundingClientRect();
        const dot = document.querySelector(".live").getBoundingClientRect();
        return { x: Math.ceil(brand.right) + 4, y: 0, width: Math.floor(dot.left - brand.right) - 8, height: Math.floor(bar.bottom) };
      });
      assert.ok(clip.width > 40 && clip.height > 30, JSON.stringify(clip));
      const at_rest = await page.screenshot({ clip });
      assert.equal(await page.$eval(".titlebar", (t) => getComputedStyle(t).position), "sticky");
      // Without the bar the same pixels show: it draws no band of its own.
      await page.$eval(".titlebar", (t) => (t.style.visibility = "hidden"));
      const behind = await page.screenshot({ clip });
      await page.$eval(".titlebar", (t) => (t.style.visibility = ""));
      const band = await largest_difference(page, at_rest, behind);
      assert.ok(band <= DITHER, `the title bar differs from the background behind it by ${band}`);
      // Scrolled, the content passing under the bar does not show through it.
      await page.evaluate(() => window.scrollTo(0, 300));
      await page.waitForFunction(() => window.scrollY === 300);
      const scrolled = await page.screenshot({ clip });
      const through = await largest_difference(page, at_rest, scrolled);
      assert.ok(through <= DITHER, `content shows through the title bar (${through})`);
      await page.close();
    });

    test(`the tab bar hides what passes under it, blurred or not (${scheme})`, async () => {
      const page = await fx.open({ tab: "settings", scheme });
      // The strip of the bar's own padding above the tab buttons.
      const clip = await page.evaluate(() => {
        const bar = document.querySelector(".tabs").getBoundingClientRect();
        return { x: Math.ceil(bar.left) + 24, y: Math.ceil(bar.top) + 2, width: Math.floor(bar.width) - 48, height: 3 };
      });
      // No page effect may differ between the two pictures except what lies under the bar.
      await page.addStyleTag({ content: ".tabs { -webkit-backdrop-filter: none !important; backdrop-filter: none !important; }" });
      const over_nothing = await page.screenshot({ clip });
      // Something loud right under the bar.
      await page.evaluate(() => {
        const bar = document.querySelector(".tabs").getBoundingClientRect();
        const under = document.createElement("div");
        under.style.cssText = `position:fixed;z-index:1;left:${bar.left}px;top:${bar.top}px;width:${bar.width}px;height:${bar.height}px;background:#ff0000`;
        document.body.append(under);
      });
      const over_content = await page.screenshot({ clip });
      const through = await largest_difference(page, over_content, over_nothing);
      assert.ok(through <= DITHER, `content shows through the tab bar (${through})`);
      await page.close();
    });
  }
}
