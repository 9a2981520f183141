// Copies of the assets' JSON files without the whitespace between tokens, for the page's data
// package: the scene is written indented for people (half of its 500 KB is indentation), and
// the page reads, scans and parses every byte of it before the first frame.
//
//   node web/tools/compact-json.mjs ASSETS_DIR OUT_DIR
//
// Only whitespace outside strings goes; every token stays as written, so numbers keep their
// digits and objects their key order (a parse and re-print would change both). A file that is
// not whole JSON text (an unclosed string) stops the build.
import { mkdirSync, readdirSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import path from "node:path";

const [assets, out] = process.argv.slice(2);
if (!assets || !out) {
  console.error("usage: compact-json.mjs ASSETS_DIR OUT_DIR");
  process.exit(2);
}

// The text without the spaces, tabs and line breaks that are outside strings.
function compact(text) {
  let res = "", i = 0, from = 0;
  const flush = (to) => { res += text.slice(from, to); };
  while (i < text.length) {
    const c = text[i];
    if (c === '"') {
      for (++i; i < text.length && text[i] !== '"'; ++i) if (text[i] === "\\") ++i;
      if (i >= text.length) throw new Error("an unclosed string");
      ++i;
    } else if (c === " " || c === "\n" || c === "\r" || c === "\t") {
      flush(i);
      while (i < text.length && " \n\r\t".includes(text[i])) ++i;
      from = i;
    } else {
      ++i;
    }
  }
  flush(i);
  return res;
}

function* jsonFiles(dir, rel = "") {
  for (const e of readdirSync(path.join(dir, rel), { withFileTypes: true })) {
    const r = path.join(rel, e.name);
    if (e.isDirectory()) yield* jsonFiles(dir, r);
    else if (e.name.endsWith(".json")) yield r;
  }
}

let before = 0, after = 0;
for (const rel of jsonFiles(assets)) {
  const text = readFileSync(path.join(assets, rel), "utf8");
  let small;
  try {
    small = compact(text);
    JSON.parse(small);  // still JSON, and the same tokens
  } catch (e) {
    console.error(`compact-json: ${rel}: ${e.message}`);
    process.exit(1);
  }
  const dest = path.join(out, rel);
  mkdirSync(path.dirname(dest), { recursive: true });
  if (!existsSync(dest) || readFileSync(dest, "utf8") !== small) writeFileSync(dest, small);
  before += Buffer.byteLength(text);
  after += Buffer.byteLength(small);
}
console.log(`compact-json: ${before} -> ${after} bytes of JSON`);
