// Takes screenshots of the built page for a person to look at:
//   node test/support/shoot.mjs OUT_DIR [query...]
import { start_server } from "./serve.mjs";
import { launch_browser } from "./browser.mjs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, "..", "..", "..", "dist");
const out = path.resolve(process.argv[2] ?? "/tmp/noctavo-shots");
const tabs = (process.argv[3] ?? "home").split(",");
const server = await start_server(dist);
const browser = await launch_browser();
try {
  for (const scheme of ["light", "dark"]) {
    for (const tab of tabs) {
      const page = await browser.new_page();
      await page.emulateMedia({ colorScheme: scheme });
      await page.addInitScript((t) => localStorage.setItem("noctavo.tab", t), tab);
      await page.goto(server.url + "/?os=" + (process.env.OS ?? "linux"));
      await page.waitForSelector(".app");
      if (process.env.CLICK) await page.click(process.env.CLICK);
      await page.waitForTimeout(1200);
      await page.screenshot({ path: path.join(out, `${tab}-${scheme}.png`), fullPage: true });
      await page.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
}
