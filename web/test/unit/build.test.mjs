import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { build_page } from "../../build.mjs";

test("the build writes exactly the five files, named by content, twice the same", async () => {
  const dir = await mkdtemp(path.join(tmpdir(), "noctavo-page-"));
  try {
    const out = path.join(dir, "dist");
    const names = await build_page(out);
    assert.deepEqual(await readdir(out), ["assets", "index.html"]);
    const assets = (await readdir(path.join(out, "assets"))).sort();
    assert.equal(assets.length, 4);
    for (const [name, stem, ext] of [
      [names.main, "index", "js"],
      [names.css, "index", "css"],
      [names.core, "core", "js"],
      [names.event, "event", "js"],
    ]) {
      assert.match(name, new RegExp(`^${stem}-[A-Za-z0-9_-]{8}\\.${ext}$`));
      assert.ok(assets.includes(name), name);
    }

    const html = await readFile(path.join(out, "index.html"), "utf8");
    assert.match(html, /^<!doctype html>\n<html lang="es">/);
    assert.ok(html.includes(`<script type="module" crossorigin="anonymous" src="/assets/${names.main}"></script>`));
    assert.ok(html.includes(`<link rel="stylesheet" crossorigin="anonymous" href="/assets/${names.css}">`));
    assert.ok(html.includes('<div id="root"></div>'));
    assert.equal((html.match(/<script/g) ?? []).length, 1, "no inline script");
    assert.doesNotMatch(html, /<style|style=|\son[a-z]+=/, "no inline style or handler");

    const event = await readFile(path.join(out, "assets", names.event), "utf8");
    assert.ok(event.includes(`from"./${names.core}"`), "the events module imports the built commands module");
    const main = await readFile(path.join(out, "assets", names.main), "utf8");
    assert.ok(main.includes(`./${names.core}`) && main.includes(`/assets/${names.event}`));

    const again = await build_page(out);
    assert.deepEqual(again, names, "same sources, same names");
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
