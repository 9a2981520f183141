// Start-up times of one or more browser builds, without a profiler's overhead: for each run and
// each build in turn (so that a change in the machine's load hits them alike), a fresh phone
// profile makes a first visit, waits for the service worker to take over, then makes a repeat
// visit from its cache, both under the phone test's throttling (10 Mbit/s, 40 ms, CPU 4x slower).
// Prints, per visit, the page's marks and the first frame (page milliseconds).
//
//   node web/tools/time-startup.mjs [--runs N] [--profile-dir] BUILD_DIR...   (defaults: 3, build/web)
//
// --profile-dir runs each phone in an on-disk browser profile instead of an off-the-record one
// (as a phone's browser is: some caches, such as compiled code, behave differently there).
// --code-cache also traces each visit's WebAssembly events and says whether the browser took the
// compiled code from its cache ("hit") and when it wrote it ("kept"); the trace slows the page.
// --repeats N makes N repeat visits after the first, each playing as long as the first.
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { findChromium, launchOptions, throttleLikeAPhone } from "../browser.mjs";
import { serve } from "../serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let runs = 3, onDisk = false, repeats = 1, playMs = 1500, codeCache = false;
const settleMs = 3000;
const dirs = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--runs") runs = Number(args[++i]);
  else if (args[i] === "--profile-dir") onDisk = true;
  else if (args[i] === "--code-cache") codeCache = true;
  else if (args[i] === "--repeats") repeats = Number(args[++i]);
  else if (args[i] === "--play") playMs = Number(args[++i]) * 1000;
  else dirs.push(path.resolve(args[i]));
}
if (dirs.length === 0) dirs.push(path.join(here, "..", "..", "build", "web"));
if (!(runs >= 1)) throw new Error("--runs wants a positive count");

const MARKS = ["pw: page script", "pw: graphics context ready", "pw: code compiled", "pw: runtime ready"];

// What the trace says of the compiled code: taken from the cache (its size), and each write of it
// (page milliseconds, size). Chromium's names for these events; `origin` is the page's time origin
// on the trace's clock (the navigation's start).
function codeCacheSummary(events) {
  const nav = events.find((e) => e.name === "navigationStart")?.ts ?? events[0]?.ts ?? 0;
  const at = (e) => ((e.ts - nav) / 1000).toFixed(0);
  const hit = events.find((e) => e.name === "v8.wasm.moduleCacheHit");
  const bad = events.some((e) => /^v8\.wasm\.moduleCacheInvalid/.test(e.name));
  const kept = events.filter((e) => e.name === "v8.wasm.cachedModule").map((e) => `${at(e)} ms (${(e.args.producedCacheSize / 1024).toFixed(0)} KiB)`);
  return `code cache: ${hit ? `hit (${(hit.args.consumedCacheSize / 1024).toFixed(0)} KiB)` : bad ? "invalid" : "miss"}` +
         (kept.length ? `, kept at ${kept.join(" and ")}` : ", not kept");
}

async function visit(context, url) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await throttleLikeAPhone(cdp);
  let trace = null;
  if (codeCache) {
    const events = [];
    cdp.on("Tracing.dataCollected", (d) => events.push(...d.value));
    const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
    await cdp.send("Tracing.start", { categories: "disabled-by-default-devtools.timeline", transferMode: "ReportEvents" });
    trace = async () => { await cdp.send("Tracing.end"); await done; return codeCacheSummary(events); };
  }
  await page.goto(`${url}printworks.html`);
  // Nothing is evaluated in the page before its first frame is likely drawn: the first
  // evaluation sets up the driver's helper script, some 30 ms of the page's main thread.
  await page.waitForTimeout(settleMs);
  await page.waitForFunction(() => window.printworks && window.printworks.firstFrameMs() > 0, null, { timeout: 120_000 });
  const row = await page.evaluate((marks) => {
    const at = {};
    for (const m of marks) at[m] = performance.getEntriesByName(m, "mark")[0]?.startTime;
    const phases = window.printworks.startPhases();
    at.main = phases[0]?.start;
    at.first = window.printworks.firstFrameMs();
    at.extra = performance.getEntriesByType("mark").filter((m) => !marks.includes(m.name)).map((m) => `${m.name.replace(/^pw: /, "")} ${m.startTime.toFixed(0)}`).join(", ");
    return at;
  }, MARKS);
  // Closes the page, first ending its trace (after any playing, so that a later write shows).
  const close = async () => {
    if (trace) row.extra = `${await trace()}; ${row.extra}`;
    await page.close();
  };
  return { page, row, close };
}

// $PW_JS_FLAGS: V8 flags for a diagnosis (e.g. --wasm-caching-timeout-ms=0 to see what the
// compiled-code cache would save once the browser has written it).
const options = launchOptions(findChromium());
if (process.env.PW_JS_FLAGS) options.args.push(`--js-flags=${process.env.PW_JS_FLAGS}`);
const browser = onDisk ? null : await chromium.launch(options);
const results = new Map(dirs.map((d) => [d, {}]));
const fmt = (v) => (v === undefined ? "?" : v.toFixed(0)).padStart(6);
console.log(`load average ${os.loadavg().map((v) => v.toFixed(1)).join(" ")}`);
console.log(`${"build".padEnd(28)} ${"visit".padEnd(7)} ${"script".padStart(6)} ${"gl".padStart(6)} ${"wasm".padStart(6)} ${"ready".padStart(6)} ${"main".padStart(6)} ${"first".padStart(6)}`);
for (let r = 0; r < runs; ++r) {
  for (const dir of dirs) {
    const { server, url } = await serve(dir);
    let context, profileDir = null;
    const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    if (onDisk) {
      profileDir = mkdtempSync(path.join(os.tmpdir(), "pw-time-"));
      context = await chromium.launchPersistentContext(profileDir, { ...options, ...phone });
    } else {
      context = await browser.newContext(phone);
    }
    const cold = await visit(context, url);
    await cold.page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await cold.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30_000 });
    // Let the worker finish caching and the browser write what it keeps for the next visit.
    await cold.page.waitForTimeout(playMs);
    await cold.close();
    const visits = [["cold", cold]];
    for (let k = 0; k < repeats; ++k) {
      const warm = await visit(context, url);
      if (k + 1 < repeats) await warm.page.waitForTimeout(playMs);
      await warm.close();
      visits.push([repeats > 1 ? `warm${k + 1}` : "warm", warm]);
    }
    await context.close();
    server.close();
    if (profileDir) rmSync(profileDir, { recursive: true, force: true });
    for (const [what, { row }] of visits) {
      (results.get(dir)[what] ??= []).push(row);
      console.log(`${path.basename(dir).padEnd(28)} ${what.padEnd(7)} ${MARKS.map((m) => fmt(row[m])).join(" ")} ${fmt(row.main)} ${fmt(row.first)}  ${row.extra}`);
    }
  }
}
await browser?.close();
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
// Medians per visit: the first frame, and its two parts, up to the game's main (page, code, data)
// and from there (the game's own start and first frame).
for (const [dir, byVisit] of results)
  for (const [what, rows] of Object.entries(byVisit)) {
    const m = (f) => median(rows.map(f)).toFixed(0).padStart(5);
    console.log(`${path.basename(dir).padEnd(28)} ${what.padEnd(7)} median of ${rows.length}: first frame ${m((r) => r.first)} ms` +
                ` = to main ${m((r) => r.main)} + game ${m((r) => r.first - r.main)}`);
  }
console.log(`load average ${os.loadavg().map((v) => v.toFixed(1)).join(" ")}`);
