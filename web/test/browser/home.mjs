// The page frame and the Home tab, in preview and through the shell bridge.
import { test } from "node:test";
import assert from "node:assert/strict";
import { ref, START } from "../support/fixture.mjs";

export function home_suite(fx) {
  test("mounts against the preview backend", async () => {
    const page = await fx.open();
    assert.equal(await page.textContent(ref("title")), "Can sleep");
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.equal(await page.getAttribute("html", "data-os"), "linux");
    assert.equal(await page.getAttribute(ref("app"), "data-tone"), "off");
    assert.deepEqual(await page.$$eval(".tab", (tabs) => tabs.map((t) => t.textContent.trim())), ["Home", "Automatic", "Settings"]);
    assert.equal(await page.getAttribute(".chip[data-min='']", "aria-checked"), "true", "no limit chosen");
    assert.equal(await page.$eval("html", (el) => el.classList.contains("no-flex-gap")), false);
    assert.equal(await page.$$eval('link[rel="modulepreload"]', (l) => l.length), 0, "the shell modules stay unloaded");
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("the page speaks the web view's language", async () => {
    const page = await fx.open({ context: { locale: "de-AT" } });
    assert.equal(await page.getAttribute("html", "lang"), "de");
    assert.equal(await page.textContent(ref("title")), "Darf schlafen");
    assert.equal(await page.textContent("#tab-auto"), "Automatisch");
    await page.close();
  });

  test("?os=macos dresses the page for macOS; an unknown os falls back to the user agent", async () => {
    const page = await fx.open({ query: "?os=macos" });
    assert.equal(await page.getAttribute("html", "data-os"), "macos");
    assert.equal(await page.getAttribute(ref("app"), "data-os"), "macos");
    assert.equal(await page.$eval("body", (b) => getComputedStyle(b).fontSize), "13px");
    await page.goto(fx.server.url + "/?os=beos");
    await page.waitForSelector(".app");
    assert.equal(await page.getAttribute("html", "data-os"), "linux");
    assert.equal(await page.$eval("body", (b) => getComputedStyle(b).fontSize), "15px");
    await page.close();
  });

  test("?legacy switches on the margin fallback", async () => {
    const page = await fx.open({ query: "?legacy" });
    assert.equal(await page.$eval("html", (el) => el.classList.contains("no-flex-gap")), true);
    const margin = await page.$eval(".tab span", (s) => getComputedStyle(s).marginTop);
    assert.equal(margin, "3px");
    const button = await page.$eval(".update-actions > :last-child", (b) => getComputedStyle(b).marginLeft);
    assert.equal(button, "12px");
    await page.close();
  });

  test("the open tab is remembered", async () => {
    let page = await fx.open({ tab: "auto" });
    assert.equal(await page.getAttribute(ref("app"), "data-tab"), "auto");
    assert.equal(await page.isVisible("#panel-auto"), true);
    assert.equal(await page.isVisible("#panel-home"), false);
    await page.click("#tab-settings");
    assert.equal(await page.evaluate(() => localStorage.getItem("noctavo.tab")), "settings");
    await page.close();
    page = await fx.open({ tab: "bogus" });
    assert.equal(await page.getAttribute(ref("app"), "data-tab"), "home");
    await page.close();
  });

  test("storage that refuses access opens Home and the page works", async () => {
    // How browsers report blocked storage: reading window.localStorage throws.
    const page = await fx.open({
      tab: "settings",
      init: [
        () =>
          Object.defineProperty(window, "localStorage", {
            configurable: true,
            get() {
              throw new DOMException("The operation is insecure.", "SecurityError");
            },
          }),
      ],
    });
    assert.equal(await page.getAttribute(ref("app"), "data-tab"), "home");
    assert.equal(await page.textContent(ref("title")), "Can sleep");
    await page.click("#tab-auto");
    assert.equal(await page.getAttribute(ref("app"), "data-tab"), "auto", "a tab change survives the failed write");
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("arrow keys, Home and End move through the tab bar and wrap", async () => {
    const page = await fx.open({ tab: "settings" });
    await page.focus("#tab-settings");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.getAttribute(ref("app"), "data-tab"), "home");
    assert.equal(await page.evaluate(() => document.activeElement.id), "tab-home");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.getAttribute(ref("app"), "data-tab"), "settings");
    await page.keyboard.press("Home");
    assert.equal(await page.getAttribute(ref("app"), "data-tab"), "home");
    await page.keyboard.press("End");
    assert.equal(await page.evaluate(() => document.activeElement.id), "tab-settings");
    assert.deepEqual(await page.$$eval(".tab", (t) => t.map((b) => b.tabIndex)), [-1, -1, 0]);
    await page.close();
  });

  test("arrow keys move focus among the chips without choosing", async () => {
    const page = await fx.open();
    await page.focus(".chip[data-min='']");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.min), "15");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.min), "240", "wraps backwards");
    assert.equal(await page.textContent(ref("title")), "Can sleep", "moving focus starts nothing");
    await page.keyboard.press("Enter");
    assert.equal(await page.getAttribute(".chip[data-min='240']", "aria-checked"), "true");
    assert.equal(await page.textContent(ref("countdown")), "4:00:00");
    await page.close();
  });

  test("a session starts, counts down, warns, extends and ends in preview", async () => {
    const page = await fx.open({ clock: true });
    await page.clock.pauseAt(START + 60_000);
    await page.click(ref("power"));
    assert.equal(await page.textContent(ref("title")), "Awake");
    assert.equal(await page.textContent(ref("countdown")), "∞");
    assert.equal(await page.getAttribute(ref("power"), "aria-pressed"), "true");
    assert.equal(await page.getAttribute(ref("power"), "aria-label"), "Turn Noctavo off");
    assert.equal(await page.getAttribute(ref("app"), "data-tone"), "on");

    await page.click(".chip[data-min='30']");
    assert.equal(await page.textContent(ref("countdown")), "30:00");
    assert.equal(await page.getAttribute(".chip[data-min='30']", "aria-checked"), "true");
    assert.equal(await page.isVisible(ref("ending")), false);

    await page.clock.runFor(25 * 60 * 1000);
    assert.equal(await page.textContent(ref("countdown")), "5:00");
    assert.equal(await page.isVisible(ref("ending")), true);
    assert.equal(await page.textContent(ref("ending-text")), "Ends in 5:00");
    const offset = await page.$eval(ref("ring"), (c) => parseFloat(c.style.strokeDashoffset));
    assert.ok(Math.abs(offset - 2 * Math.PI * 88 * (25 / 30)) < 0.01, `ring offset ${offset}`);

    await page.click(ref("extend"));
    assert.equal(await page.textContent(ref("countdown")), "35:00");
    assert.equal(await page.isVisible(ref("ending")), false);
    assert.equal(await page.$eval(ref("ring"), (c) => parseFloat(c.style.strokeDashoffset)), 0, "full ring again");

    await page.click(ref("power"));
    assert.equal(await page.textContent(ref("title")), "Can sleep");
    assert.equal(await page.textContent(ref("countdown")), "");
    assert.equal(await page.getAttribute(".chip[data-min='30']", "aria-checked"), "true", "the choice stays");
    await page.close();
  });

  test("typed minutes: refused texts show the error, a good one starts a session", async () => {
    const page = await fx.open();
    for (const typed of ["12.5", "0", "1441", "4 5", ""]) {
      await page.fill(ref("input"), typed);
      await page.press(ref("input"), "Enter");
      assert.equal(await page.textContent(ref("home-error")), "Enter a number between 1 and 1440.", JSON.stringify(typed));
      assert.equal(await page.getAttribute(ref("input"), "aria-invalid"), "true");
      assert.equal(await page.textContent(ref("title")), "Can sleep");
    }
    await page.fill(ref("input"), " 45 ");
    await page.click(".custom button[type=submit]");
    assert.equal(await page.textContent(ref("countdown")), "45:00");
    assert.equal(await page.textContent(ref("home-error")), "");
    assert.equal(await page.getAttribute(ref("input"), "aria-invalid"), null);
    assert.equal(await page.inputValue(ref("input")), " 45 ", "the field keeps what was typed");
    assert.deepEqual(await page.$$eval(".chip", (c) => c.map((x) => x.getAttribute("aria-checked"))), Array(6).fill("false"));
    assert.deepEqual(await page.$$eval(".chip", (c) => c.map((x) => x.tabIndex)), [0, -1, -1, -1, -1, -1]);
    await page.close();
  });

  test("the policy blocks inline scripts and inline handlers", async () => {
    const page = await fx.open();
    const response = await page.goto(fx.server.url + "/");
    const policy = response.headers()["content-security-policy"];
    assert.match(policy, /style-src 'self' 'unsafe-inline'/);
    const hashes = policy.match(/'sha256-[A-Za-z0-9+/]{43}='/g);
    assert.equal(hashes.length, 3);
    await page.waitForSelector(".app");
    const ran = await page.evaluate(async () => {
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.appendChild(script);
      const button = document.createElement("button");
      button.setAttribute("onclick", "window.__handlerRan = true;");
      document.body.appendChild(button);
      button.click();
      await new Promise((r) => setTimeout(r, 50));
      return [window.__inlineRan === true, window.__handlerRan === true];
    });
    assert.deepEqual(ran, [false, false]);
    await page.close();
  });

  test("inside the shell: commands and events go through the bridge", async () => {
    const page = await fx.open({ clock: true, shell: { update: "1.7.0" } });
    assert.deepEqual(
      (await page.evaluate(() => window.__fakeShell.listeners())).sort(),
      ["awake-state", "notice", "telemetry"],
    );
    assert.deepEqual(
      await page.evaluate(() => window.__fakeShell.mounts()),
      [["awake-state", "notice", "telemetry"]],
      "the page marks its mount once, with every start-up subscription in place",
    );
    const preloads = await page.$$eval('link[rel="modulepreload"]', (l) => l.map((x) => new URL(x.href).pathname));
    assert.equal(preloads.length, 2);
    assert.match(preloads[0], /^\/assets\/event-[A-Za-z0-9_-]{8}\.js$/);
    assert.match(preloads[1], /^\/assets\/core-[A-Za-z0-9_-]{8}\.js$/);

    // A tray timer item for 60 minutes: the page follows, then takes the length.
    await page.evaluate(() => {
      window.__fakeShell.state.settings = { ...window.__fakeShell.state.settings, lastMinutes: 60 };
      window.__fakeShell.emit("awake-state", {
        active: true, manual: true, untilMs: Date.now() + 3600000, durationMs: 3600000, keepDisplay: true,
        auto: { reasons: [], block: null, matchedApp: null, matchedDevice: null },
      });
    });
    assert.equal(await page.textContent(ref("countdown")), "1:00:00");
    await page.waitForSelector(".chip[data-min='60'][aria-checked='true']");
    await page.evaluate(() =>
      window.__fakeShell.emit("awake-state", {
        active: false, manual: false, untilMs: null, durationMs: null, keepDisplay: true,
        auto: { reasons: [], block: null, matchedApp: null, matchedDevice: null },
      }),
    );
    await page.waitForFunction(() => document.querySelector('[data-ref="title"]').textContent === "Can sleep");
    await page.evaluate(() => new Promise((r) => setTimeout(r, 10)));
    assert.equal(await page.getAttribute(".chip[data-min='60']", "aria-checked"), "true", "ending keeps the choice");

    // The notice event and its dismissal.
    await page.evaluate(() => window.__fakeShell.emit("notice", "Could not lock the screen"));
    assert.equal(await page.textContent(ref("notice-text")), "Could not lock the screen");
    await page.click(ref("notice-close"));
    assert.equal(await page.isVisible(ref("notice")), false);

    // The update check runs once, five seconds in.
    assert.equal(await page.isVisible(ref("update")), false);
    await page.clock.runFor(5000);
    await page.waitForSelector(`${ref("update")}:not([hidden])`);
    assert.equal(await page.textContent(ref("update-text")), "A new version of Noctavo is available: 1.7.0");
    await page.click(ref("update-now"));
    await page.waitForFunction(() => document.querySelector('[data-ref="notice-text"]').textContent === "Already up to date");
    assert.equal(await page.isEnabled(ref("update-now")), true);
    await page.click(ref("update-later"));
    assert.equal(await page.isVisible(ref("update")), false);
    const checks = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "check_update").length);
    assert.equal(checks, 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test("inside the shell: a refused session call shows the native text", async () => {
    const page = await fx.open({ shell: {} });
    await page.evaluate(() =>
      window.__fakeShell.emit("awake-state", {
        active: true, manual: true, untilMs: Date.now() + 60000, durationMs: 600000, keepDisplay: true,
        auto: { reasons: [], block: null, matchedApp: null, matchedDevice: null },
      }),
    );
    await page.click(ref("extend"));
    await page.waitForFunction(() => document.querySelector('[data-ref="home-error"]').textContent === "nothing to extend");
    assert.equal(await page.getAttribute(ref("input"), "aria-invalid"), "true");
    assert.equal(await page.textContent(ref("title")), "Awake", "the snapshot stays");
    await page.close();
  });

  test("start-up: a failed autostart query still shows the page; a failed settings read shows nothing", async () => {
    let page = await fx.open({ shell: { autostartFails: "no autostart here" } });
    assert.equal(await page.textContent(ref("title")), "Can sleep");
    await page.close();
    page = await fx.browser.new_page();
    await page.addInitScript(() => {
      window.__noctavoBridge = {
        onmessage: null,
        post(text) {
          const { id, cmd } = JSON.parse(text);
          const fail = cmd === "get_settings";
          setTimeout(() => this.onmessage({ kind: "reply", id, ok: !fail, value: fail ? undefined : {}, error: "disk on fire" }));
        },
      };
    });
    await page.goto(fx.server.url + "/");
    await page.waitForTimeout(300);
    assert.equal(await page.$eval("#root", (r) => r.childElementCount), 0);
    await page.close();
  });
}
