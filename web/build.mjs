// Builds the page into dist/: index.html and, under assets/, the main module,
// the style sheet and the two shell interface modules, each named after a
// fingerprint of its content so a changed file always gets a new name.
//
//   node build.mjs [--out DIR]     (default: ../dist beside this folder)
import { build } from "esbuild";
import { createHash } from "node:crypto";
import { mkdir, rename, rm, writeFile, readdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.join(here, "src");

function out_dir_from_args(argv) {
  const i = argv.indexOf("--out");
  return i >= 0 && argv[i + 1] ? path.resolve(argv[i + 1]) : path.resolve(here, "..", "dist");
}

// Eight characters of letters, digits, "_" and "-".
export function fingerprint(bytes) {
  return createHash("sha256").update(bytes).digest("base64url").slice(0, 8);
}

const COMMON = {
  bundle: true,
  write: false,
  format: "esm",
  minify: true,
  target: ["es2020", "safari15"],
  legalComments: "none",
  logLevel: "warning",
};

async function bundle_one(options) {
  const result = await build({ ...COMMON, ...options });
  return result.outputFiles[0].contents;
}

function named(stem, ext, bytes) {
  return { name: `${stem}-${fingerprint(bytes)}.${ext}`, bytes };
}

export async function build_page(out_dir) {
  const core = named("core", "js", await bundle_one({ entryPoints: [path.join(src, "shell/core.js")] }));

  const event = named(
    "event",
    "js",
    await bundle_one({
      entryPoints: [path.join(src, "shell/event.js")],
      plugins: [
        {
          name: "shell-core",
          setup(b) {
            // The events module imports the commands module by its built name,
            // so both share one pending-call table at run time.
            b.onResolve({ filter: /^\.\/core\.js$/ }, () => ({ path: "./" + core.name, external: true }));
          },
        },
      ],
    }),
  );

  const css = named(
    "index",
    "css",
    await bundle_one({ entryPoints: [path.join(src, "style.css")], loader: { ".css": "css" } }),
  );

  const shell_names = `export const SHELL_CORE = ${JSON.stringify({ module: "./" + core.name, href: "/assets/" + core.name })};
export const SHELL_EVENT = ${JSON.stringify({ module: "./" + event.name, href: "/assets/" + event.name })};`;
  const main = named(
    "index",
    "js",
    await bundle_one({
      entryPoints: [path.join(src, "main.js")],
      plugins: [
        {
          name: "shell-modules",
          setup(b) {
            b.onResolve({ filter: /^noctavo:shell-modules$/ }, () => ({ path: "shell-modules", namespace: "noctavo" }));
            b.onLoad({ filter: /.*/, namespace: "noctavo" }, () => ({ contents: shell_names, loader: "js" }));
          },
        },
      ],
    }),
  );

  const html = `<!doctype html>
<html lang="es">
  <head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <meta name="color-scheme" content="light dark">
    <title>Noctavo</title>
    <script type="module" crossorigin="anonymous" src="/assets/${main.name}"></script>
    <link rel="stylesheet" crossorigin="anonymous" href="/assets/${css.name}">
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>
`;

  // Written beside the target and swapped in at the end, so a reader never
  // sees a half-written folder or stale fingerprinted files next to new ones.
  const staging = `${out_dir}.tmp-${process.pid}`;
  await rm(staging, { recursive: true, force: true });
  await mkdir(path.join(staging, "assets"), { recursive: true });
  await writeFile(path.join(staging, "index.html"), html);
  for (const file of [main, css, core, event]) {
    await writeFile(path.join(staging, "assets", file.name), file.bytes);
  }
  await rm(out_dir, { recursive: true, force: true });
  await rename(staging, out_dir);
  return { index: "index.html", main: main.name, css: css.name, core: core.name, event: event.name };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out_dir = out_dir_from_args(process.argv.slice(2));
  const names = await build_page(out_dir);
  const files = await readdir(path.join(out_dir, "assets"));
  if (files.length !== 4) throw new Error(`expected 4 assets, found ${files.length}`);
  console.log(`page built into ${out_dir}: ${Object.values(names).join(", ")}`);
}
