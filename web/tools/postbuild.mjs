// After the browser build links: the app icons, the web app manifest, the service worker with a
// version made from the content of everything it caches, Brotli and gzip copies of the files the
// page downloads, and a size report (printed, and written to sizes.json).
//
//   node web/tools/postbuild.mjs BUILD_DIR
import { createHash } from "node:crypto";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

import { drawIcon } from "./icons.mjs";

const dir = process.argv[2];
if (!dir || !existsSync(path.join(dir, "printworks.html"))) {
  console.error("usage: postbuild.mjs BUILD_DIR (with printworks.html in it)");
  process.exit(2);
}
const file = (name) => path.join(dir, name);
const writeIfChanged = (name, data) => {
  const p = file(name);
  if (existsSync(p) && readFileSync(p).equals(Buffer.from(data))) return;
  writeFileSync(p, data);
};

// ---- icons and manifest ------------------------------------------------------------------------
const ICONS = [
  { name: "icon-192.png", size: 192, purpose: "any" },
  { name: "icon-512.png", size: 512, purpose: "any" },
  { name: "icon-maskable-512.png", size: 512, purpose: "maskable", maskable: true },
];
for (const i of ICONS) writeIfChanged(i.name, drawIcon(i.size, { maskable: !!i.maskable }));

// The page's colours (shell.html): the dark page behind the canvas, the sky of the factory.
const manifest = {
  id: "./printworks.html",
  name: "Printworks",
  short_name: "Printworks",
  description: "Run a 3D printing factory: print parts, assemble products, sell them, grow.",
  start_url: "./printworks.html",
  scope: "./",
  display: "standalone",
  display_override: ["fullscreen", "standalone"],
  orientation: "portrait",
  background_color: "#1d2430",
  theme_color: "#1d2430",
  icons: ICONS.map((i) => ({ src: i.name, sizes: `${i.size}x${i.size}`, type: "image/png", purpose: i.purpose })),
};
writeIfChanged("manifest.webmanifest", JSON.stringify(manifest, null, 2) + "\n");

// ---- service worker ----------------------------------------------------------------------------
// What a visit needs, all of it cached at install. The version is a hash of their bytes, so any
// change to the build makes a new cache, and an unchanged build keeps the old one.
const CACHED = ["printworks.html", "printworks.js", "printworks.wasm", "printworks.data", "manifest.webmanifest",
  ...ICONS.map((i) => i.name)];
const hash = createHash("sha256");
for (const name of CACHED) hash.update(name).update("\0").update(readFileSync(file(name)));
const version = hash.digest("hex").slice(0, 16);
const template = readFileSync(new URL("../sw.template.js", import.meta.url), "utf8");
writeIfChanged("sw.js", template.replace("__VERSION__", version).replace("__FILES__", JSON.stringify(CACHED)));

// ---- precompressed copies and sizes ------------------------------------------------------------
const COMPRESSED = ["printworks.html", "printworks.js", "printworks.wasm", "printworks.data", "manifest.webmanifest", "sw.js"];
const sizes = { version, files: {}, total: { raw: 0, br: 0, gzip: 0 } };
for (const name of [...COMPRESSED, ...ICONS.map((i) => i.name)]) {
  const raw = readFileSync(file(name));
  let br = raw.length, gz = raw.length;
  if (COMPRESSED.includes(name)) {
    const b = brotliCompressSync(raw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: raw.length } });
    const g = gzipSync(raw, { level: 9 });
    writeIfChanged(name + ".br", b);
    writeIfChanged(name + ".gz", g);
    br = b.length;
    gz = g.length;
  }
  sizes.files[name] = { raw: raw.length, br, gzip: gz };
  sizes.total.raw += raw.length;
  sizes.total.br += br;
  sizes.total.gzip += gz;
}
writeIfChanged("sizes.json", JSON.stringify(sizes, null, 2) + "\n");
const kb = (n) => (n / 1024).toFixed(1).padStart(8) + " KiB";
console.log(`postbuild: cache version ${version}`);
console.log(`postbuild: ${"file".padEnd(24)} ${"raw".padStart(12)} ${"brotli".padStart(12)} ${"gzip".padStart(12)}`);
for (const [name, s] of Object.entries(sizes.files))
  console.log(`postbuild: ${name.padEnd(24)} ${kb(s.raw)} ${kb(s.br)} ${kb(s.gzip)}`);
console.log(`postbuild: ${"first visit".padEnd(24)} ${kb(sizes.total.raw)} ${kb(sizes.total.br)} ${kb(sizes.total.gzip)}`);
