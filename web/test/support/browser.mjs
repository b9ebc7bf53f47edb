// One headless Chromium for a whole suite, from the system's own package;
// nothing is ever downloaded. Playwright gives the browser a fresh, temporary
// user-data folder of its own and removes it on close; each page then gets a
// context of its own (own storage, own clock).
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.NOCTAVO_CHROMIUM ?? "/usr/bin/chromium";

export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launch_browser() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  return {
    browser,
    async new_page(options = {}) {
      const context = await browser.newContext({ viewport: { width: 420, height: 700 }, locale: "en-US", ...options });
      const page = await context.newPage();
      const close = page.close.bind(page);
      page.close = async () => {
        await close();
        await context.close();
      };
      return page;
    },
    close: () => browser.close(),
  };
}
