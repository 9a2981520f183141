// Cuts the UI fonts down to the characters the game can show: printable ASCII (numbers, money,
// formats made in code), every character of the localisation table and of the scenes' texts,
// and a little punctuation. The browser downloads these instead of the full fonts.
//
//   node web/tools/subset-fonts.mjs ASSETS_DIR OUT_DIR
//
// Uses fontTools' subsetter (Debian's python3-fonttools, installed by scripts/setup-web).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

const [assets, out] = process.argv.slice(2);
if (!assets || !out) {
  console.error("usage: subset-fonts.mjs ASSETS_DIR OUT_DIR");
  process.exit(2);
}

const chars = new Set();
const add = (text) => { for (const c of text) if (c.codePointAt(0) >= 0x20) chars.add(c); };
for (let c = 0x20; c <= 0x7e; ++c) chars.add(String.fromCodePoint(c));
add("\u00a0\u2013\u2014\u2018\u2019\u201c\u201d\u2022\u2026\u20ac\ufffd");
// Every string value of a JSON file (keys too: harmless, and short).
function strings(value) {
  if (typeof value === "string") add(value);
  else if (Array.isArray(value)) value.forEach(strings);
  else if (value && typeof value === "object") for (const [k, v] of Object.entries(value)) { add(k); strings(v); }
}
for (const dir of ["localization", "scenes"]) {
  const folder = path.join(assets, dir);
  if (!existsSync(folder)) continue;
  for (const f of readdirSync(folder).filter((n) => n.endsWith(".json")).sort())
    strings(JSON.parse(readFileSync(path.join(folder, f), "utf8")));
}

mkdirSync(out, { recursive: true });
const textFile = path.join(out, "characters.txt");
writeFileSync(textFile, [...chars].sort().join(""));
// Debian's python has fontTools; a python on PATH from elsewhere may not.
const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
for (const font of ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf"]) {
  const src = path.join(assets, "fonts", font), dst = path.join(out, font);
  // No hinting (stb_truetype ignores it) and no layout tables (no shaping): outlines, metrics,
  // kerning of the kept glyphs only.
  execFileSync(python, ["-m", "fontTools.subset", src, `--text-file=${textFile}`, `--output-file=${dst}`,
    "--no-hinting", "--layout-features=", "--name-IDs=*", "--notdef-outline", "--drop-tables+=FFTM,GPOS,GSUB,GDEF"],
    { stdio: ["ignore", "inherit", "inherit"] });
  const a = readFileSync(src).length, b = readFileSync(dst).length;
  console.log(`subset-fonts: ${font} ${a} -> ${b} bytes (${chars.size} characters)`);
}
