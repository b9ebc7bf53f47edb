// Serves a built page the way the program does: the policy header on HTML
// answers, completed with script-src 'self' and the hash of every script.
//
//   node test/support/serve.mjs [DIST] [PORT]
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const CONFIGURED_POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

async function list_files(dir, prefix = "") {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const rel = prefix + "/" + entry.name;
    if (entry.isDirectory()) out.push(...(await list_files(path.join(dir, entry.name), rel)));
    else out.push(rel);
  }
  return out;
}

export function script_hash(bytes) {
  return "'sha256-" + createHash("sha256").update(bytes).digest("base64") + "'";
}

export function complete_policy(policy, hashes) {
  const directives = policy.split(";").map((d) => d.trim()).filter(Boolean);
  if (hashes.length === 0) return directives.join("; ");
  let index = directives.findIndex((d) => d.split(/\s+/)[0] === "script-src");
  if (index < 0) {
    directives.push("script-src");
    index = directives.length - 1;
  }
  const parts = directives[index].split(/\s+/);
  if (!parts.includes("'self'")) parts.push("'self'");
  parts.push(...hashes);
  directives[index] = parts.join(" ");
  return directives.join("; ");
}

// Reads the whole folder once: the program embeds its files the same way.
export async function load_assets(dist) {
  const assets = new Map();
  for (const key of await list_files(dist)) {
    assets.set(key, await readFile(path.join(dist, key)));
  }
  const hashes = [...assets].filter(([key]) => key.endsWith(".js")).map(([, bytes]) => script_hash(bytes));
  return { assets, policy: complete_policy(CONFIGURED_POLICY, hashes) };
}

function resolve(assets, url_path) {
  let p = decodeURIComponent(url_path.replace(/\/$/, ""));
  p = p === "" ? "index.html" : p.replace(/^\//, "");
  for (const candidate of [p, p + ".html", p + "/index.html", "index.html"]) {
    const key = "/" + candidate;
    if (assets.has(key)) return key;
  }
  return null;
}

export async function start_server(dist, port = 0) {
  const { assets, policy } = await load_assets(dist);
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const key = resolve(assets, url.pathname);
    if (!key) {
      res.writeHead(500).end();
      return;
    }
    const headers = { "Content-Type": TYPES[path.extname(key)] ?? "application/octet-stream", "Cache-Control": "no-store" };
    if (key.endsWith(".html")) headers["Content-Security-Policy"] = policy;
    res.writeHead(200, headers).end(assets.get(key));
  });
  await new Promise((ok) => server.listen(port, "127.0.0.1", ok));
  const address = server.address();
  return {
    url: `http://127.0.0.1:${address.port}`,
    policy,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const dist = path.resolve(process.argv[2] ?? path.join(here, "..", "..", "..", "dist"));
  const server = await start_server(dist, Number(process.argv[3] ?? 0));
  console.log(server.url);
}
