// Where the page's start-up time goes: loads the browser build under the phone test's throttling
// (10 Mbit/s, 40 ms, CPU 4x slower) with a CPU profile running, twice (a first visit, then a
// repeat visit from the service worker's cache), and prints the functions with the most time of
// their own up to the first frame, and the game's start-up phases.
//
//   node web/tools/profile-startup.mjs [BUILD_DIR] [TOP]     (defaults: build/web, 40)
//
// Function names need a build linked with --profiling-funcs
// (cmake --preset web -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs).
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { findChromium, launchOptions, throttleLikeAPhone } from "../browser.mjs";
import { serve } from "../serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] ?? path.join(here, "..", "..", "build", "web"));
const top = Number(process.argv[3] ?? 40);

const { server, url } = await serve(buildDir);
const browser = await chromium.launch(launchOptions(findChromium()));
const context = await browser.newContext({
  viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
});

async function visit(what) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await throttleLikeAPhone(cdp);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  await page.goto(`${url}printworks.html`);
  await page.waitForFunction(() => window.printworks && window.printworks.firstFrameMs() > 0, null, { timeout: 120_000 });
  const { profile } = await cdp.send("Profiler.stop");
  const first = await page.evaluate(() => window.printworks.firstFrameMs());
  const phases = await page.evaluate(() => window.printworks.startPhases());
  const marks = await page.evaluate(() => performance.getEntriesByType("mark").map((m) => [m.name, m.startTime]));
  const resources = await page.evaluate(() => performance.getEntriesByType("resource")
    .map((e) => [new URL(e.name).pathname.split("/").pop(), e.startTime, e.responseEnd]));

  // Self time by function, from the samples (time deltas in microseconds).
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  let total = 0;
  for (let i = 0; i < profile.samples.length; ++i) {
    const n = byId.get(profile.samples[i]);
    const dt = (profile.timeDeltas[i] ?? 0) / 1000;
    const f = n.callFrame;
    const key = `${f.functionName || "(anonymous)"} ${f.url ? path.basename(f.url) : ""}`;
    self.set(key, (self.get(key) ?? 0) + dt);
    total += dt;
  }
  // Time including callees, by function (each sample counts once per function on its stack), and
  // a timeline in 100 ms bins of what ran, from the first sample in main.
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const incl = new Map();
  const bins = [];
  let t = 0, mainAt = null;
  for (let i = 0; i < profile.samples.length; ++i) {
    t += (profile.timeDeltas[i] ?? 0) / 1000;
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const seen = new Set();
    let top = null;
    for (let id = profile.samples[i]; id !== undefined; id = parent.get(id)) {
      const name = byId.get(id).callFrame.functionName || "(anonymous)";
      if (top === null) top = name;
      if (seen.has(name)) continue;
      seen.add(name);
      incl.set(name, (incl.get(name) ?? 0) + dt);
    }
    if (mainAt === null && seen.has("main")) mainAt = t;
    const b = Math.floor(t / 100);
    (bins[b] ??= new Map()).set(top, (bins[b].get(top) ?? 0) + dt);
  }
  console.log(`\n== ${what}: first frame ${first.toFixed(0)} ms; profile ${total.toFixed(0)} ms`);
  for (const [n, a, b] of resources) console.log(`  download ${n.padEnd(30)} ${a.toFixed(0).padStart(6)} → ${b.toFixed(0).padStart(6)}`);
  for (const [n, t] of marks) console.log(`  mark ${n.padEnd(34)} ${t.toFixed(0).padStart(6)}`);
  for (const p of phases) console.log(`  ${p.name.padEnd(39)} ${p.start.toFixed(0).padStart(6)} → ${p.end.toFixed(0).padStart(6)} (${(p.end - p.start).toFixed(0).padStart(5)} ms)`);
  console.log("  self time:");
  for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`  ${v.toFixed(1).padStart(8)} ms  ${k}`);
  // With PW_PROFILE_UNDER=<function name prefix>: the time under that function by its callees.
  const under = process.env.PW_PROFILE_UNDER;
  if (under) {
    const kids = new Map();
    for (let i = 0; i < profile.samples.length; ++i) {
      const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
      let child = null;
      for (let id = profile.samples[i]; id !== undefined; id = parent.get(id)) {
        const name = byId.get(id).callFrame.functionName || "(anonymous)";
        if (name.startsWith(under)) {
          const k = child ?? "(itself)";
          kids.set(k, (kids.get(k) ?? 0) + dt);
          break;
        }
        if (!/^(invoke_|js-to-wasm|wasm-to-js|dynCall)/.test(name)) child = name;
      }
    }
    console.log(`  under ${under}:`);
    for (const [k, v] of [...kids].sort((a, b) => b[1] - a[1]).slice(0, 25))
      console.log(`  ${v.toFixed(1).padStart(8)} ms  ${k.slice(0, 150)}`);
  }
  console.log("  time with callees:");
  for (const [k, v] of [...incl].filter(([k]) => !/^(invoke_|js-to-wasm|wasm-to-js|\(|dynCall)/.test(k)).sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`  ${v.toFixed(1).padStart(8)} ms  ${k.slice(0, 150)}`);
  console.log(`  timeline (profile ms; main starts at ${mainAt?.toFixed(0)}):`);
  bins.forEach((m, b) => {
    const parts = [...m].sort((x, y) => y[1] - x[1]).slice(0, 3).map(([k, v]) => `${k.slice(0, 40)} ${v.toFixed(0)}`);
    console.log(`  ${String(b * 100).padStart(5)}  ${parts.join(" | ")}`);
  });
  return page;
}

const cold = await visit("first visit");
await cold.evaluate(() => navigator.serviceWorker.ready.then(() => true));
await cold.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30_000 }).catch(() => {});
await cold.close();
await (await visit("repeat visit")).close();
await browser.close();
server.close();
