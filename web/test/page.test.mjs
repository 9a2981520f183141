// The browser build in headless Chromium: the page draws the factory, the worker walks from the
// keyboard, a mouse drag and a touch drag, flags from the address reach the game, the HUD draws
// the wallet, a save outlives a reload and a page hide, and a broken save falls back to its backup.
//
// Needs the build in build/web (scripts/test-web makes it) and a Chromium: $PW_CHROMIUM, or
// `chromium` / `chromium-browser` / `google-chrome` on PATH.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

import { findChromium, launchOptions } from "../browser.mjs";
import { serve } from "../serve.mjs";
import { changedPixels, colourStats, waitForFrames } from "./util.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.PW_WEB_BUILD ?? path.resolve(here, "..", "..", "build", "web");

let server, baseUrl, browser;

before(async () => {
  for (const f of ["printworks.html", "printworks.js", "printworks.wasm", "printworks.data"])
    assert.ok(existsSync(path.join(buildDir, f)), `${path.join(buildDir, f)} is missing: build the web preset first`);
  ({ server, url: baseUrl } = await serve(buildDir));
  browser = await chromium.launch(launchOptions(findChromium()));
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A fresh profile (empty IndexedDB) with a phone-shaped window; `touch` adds a touch screen.
async function openGame({ touch = false, query = "" } = {}) {
  const context = await browser.newContext({ viewport: { width: 405, height: 720 }, hasTouch: touch });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${baseUrl}printworks.html${query}`);
  await waitForFrames(page, 10);
  // A touch screen gets the tap-to-play cover (full screen, sound); the game is under it.
  if (touch && (await page.locator("#tap.shown").count()) > 0) await page.tap("#tap");
  return { context, page, errors };
}

const worker = (page) => page.evaluate(() => window.printworks.worker());

describe("browser build", () => {
  test("draws the factory in a portrait canvas, and reports its timings", async (t) => {
    const { context, page, errors } = await openGame();
    await waitForFrames(page, 30);
    const size = await page.evaluate(() => {
      const gl = canvas.getContext("webgl2");
      return { w: canvas.width, h: canvas.height, gl: !!gl, page: gl === Module.preinitializedWebGLContext,
               attributes: gl?.getContextAttributes() };
    });
    assert.ok(size.gl, "the canvas has a WebGL2 context");
    // The page makes the context while the code compiles; the game draws into that one, made
    // with what the game's window asks for (a depth and stencil buffer, no alpha, no multisampling).
    assert.ok(size.page, "the page made the context the game draws into");
    const { alpha, depth, stencil, antialias, preserveDrawingBuffer } = size.attributes;
    assert.deepEqual({ alpha, depth, stencil, antialias, preserveDrawingBuffer },
      { alpha: false, depth: true, stencil: true, antialias: false, preserveDrawingBuffer: false });
    assert.ok(size.h > size.w, `portrait drawing buffer, got ${size.w}x${size.h}`);
    const stats = colourStats(await page.locator("#canvas").screenshot());
    // A cleared canvas has one colour; the factory floor, machines, worker and shadows have many.
    assert.ok(stats.distinct >= 40, `only ${stats.distinct} distinct colours on the canvas`);
    assert.ok(stats.topShare < 0.85, `one colour covers ${(stats.topShare * 100).toFixed(1)}% of the canvas`);

    // Figures for the report; no limits here (speed goals live in benchmarks).
    const timing = await page.evaluate(async () => {
      const p = window.printworks;
      const intervals = [];
      let last = performance.now();
      for (let i = 0; i < 60; ++i) {
        const now = await new Promise((r) => requestAnimationFrame(r));
        intervals.push(now - last);
        last = now;
      }
      intervals.sort((a, b) => a - b);
      return { firstFrameMs: p.firstFrameMs(), work: p.frameMs(120), intervalMedianMs: intervals[30] };
    });
    t.diagnostic(`time to first frame ${timing.firstFrameMs.toFixed(0)} ms after navigation`);
    t.diagnostic(`frame work mean ${timing.work.mean.toFixed(2)} ms, max ${timing.work.max.toFixed(2)} ms over 120 frames`);
    t.diagnostic(`frame interval median ${timing.intervalMedianMs.toFixed(1)} ms`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the worker walks from the keyboard, a mouse drag and a touch drag", async () => {
    const { context, page, errors } = await openGame({ touch: true });
    const cdp = await context.newCDPSession(page);
    const box = await page.locator("#canvas").boundingBox();
    const cx = box.x + box.width / 2, cy = box.y + box.height * 0.7;

    const hold = (key) => async () => {
      await page.keyboard.down(key);
      await page.waitForTimeout(350);
      await page.keyboard.up(key);
    };
    // The floating joystick: press anywhere, drag 60 px, hold.
    const mouseDrag = (dx, dy) => async () => {
      await page.mouse.move(cx, cy);
      await page.mouse.down();
      await page.mouse.move(cx + dx, cy + dy, { steps: 4 });
      await page.waitForTimeout(350);
      await page.mouse.up();
    };
    const touchDrag = (dx, dy) => async () => {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: cx, y: cy }] });
      for (let i = 1; i <= 4; ++i)
        await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: cx + (dx * i) / 4, y: cy + (dy * i) / 4 }] });
      await page.waitForTimeout(350);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    };
    // Up the screen is +z on the floor, right is +x. Each case undoes the one before, so the
    // worker stays clear of the walls.
    const cases = [
      ["W", hold("w"), "z", +1],
      ["S", hold("s"), "z", -1],
      ["Right arrow", hold("ArrowRight"), "x", +1],
      ["Left arrow", hold("ArrowLeft"), "x", -1],
      ["mouse drag up", mouseDrag(0, -60), "z", +1],
      ["mouse drag down", mouseDrag(0, 60), "z", -1],
      ["touch drag right", touchDrag(60, 0), "x", +1],
      ["touch drag left", touchDrag(-60, 0), "x", -1],
    ];
    for (const [name, act, axis, sign] of cases) {
      const before = await worker(page);
      assert.ok(Number.isFinite(before.x), "the scene has a worker");
      await act();
      await waitForFrames(page, 3);
      const now = await worker(page);
      const along = (now[axis] - before[axis]) * sign;
      const across = Math.abs(now[axis === "x" ? "z" : "x"] - before[axis === "x" ? "z" : "x"]);
      assert.ok(along > 0.3, `${name}: moved ${along.toFixed(2)} along ${sign > 0 ? "+" : "-"}${axis}`);
      assert.ok(across < along / 2, `${name}: drifted ${across.toFixed(2)} sideways`);
      // Released: the worker stops.
      const settled = await worker(page);
      await waitForFrames(page, 5);
      const later = await worker(page);
      assert.ok(Math.hypot(later.x - settled.x, later.z - settled.z) < 0.05, `${name}: still moving after release`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("flags from the address reach the game: ?autoplay walks the worker unaided", async () => {
    const { context, page, errors } = await openGame({ query: "?autoplay&seed=3" });
    const start = await worker(page);
    await page.waitForFunction(
      (s) => { const w = window.printworks.worker(); return Math.hypot(w.x - s.x, w.z - s.z) > 1; }, start, { timeout: 20_000 });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the HUD shows the wallet and follows it", async () => {
    const { context, page, errors } = await openGame();
    const read = () => page.evaluate(() => ({ money: window.printworks.money(), text: window.printworks.moneyText() }));
    // The wallet sits in the top-left corner of the HUD.
    const box = await page.locator("#canvas").boundingBox();
    const corner = () => page.screenshot({ clip: { x: box.x, y: box.y, width: box.width * 0.45, height: box.height / 12 } });
    const start = await read();
    assert.ok(Number.isFinite(start.money), "the scene has a wallet");
    assert.equal(start.text, Math.round(start.money).toFixed(0));

    await waitForFrames(page, 60);  // the camera and the panels settle after the level starts
    const still = await corner();
    await waitForFrames(page, 10);
    const stillLater = await corner();
    await page.evaluate(() => window.printworks.addMoney(98765.4));
    await waitForFrames(page, 5);
    const now = await read();
    assert.equal(now.text, Math.round(start.money + 98765.4).toFixed(0));
    // Drawn, not only stored: the corner is steady on its own and changes with the number.
    const steady = changedPixels(still, stillLater), changed = changedPixels(stillLater, await corner());
    assert.ok(changed > 4 * steady + 50, `the wallet corner changed by ${changed} pixels (${steady} without a change)`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("progress survives a reload (IndexedDB)", async () => {
    const { context, page, errors } = await openGame();
    assert.equal(await page.evaluate(() => window.printworks.persistent()), 1, "the data folder is IndexedDB-backed");
    const start = await page.evaluate(() => window.printworks.money());
    const synced = await page.evaluate(() => window.printworks.completedSyncs());
    await page.evaluate(() => window.printworks.addMoney(1234));
    // The debounced save writes prefs.json, which asks for the folder to be stored.
    await page.waitForFunction(
      (n) => window.printworks.completedSyncs() > n && window.printworks.pendingSyncs() === 0, synced, { timeout: 10_000 });
    await page.reload();
    await waitForFrames(page, 10);
    const after = await page.evaluate(() => ({ money: window.printworks.money(), text: window.printworks.moneyText() }));
    assert.equal(after.money, start + 1234);
    assert.equal(after.text, (start + 1234).toFixed(0));

    // A fresh profile has its own, empty storage.
    const other = await openGame();
    assert.equal(await other.page.evaluate(() => window.printworks.money()), start);
    await other.context.close();
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a corrupt save in IndexedDB is moved aside and the backup is loaded", async () => {
    const { context, page, errors } = await openGame();
    const storeMoney = async (amount) => {
      const synced = await page.evaluate(() => window.printworks.completedSyncs());
      await page.evaluate((a) => window.printworks.addMoney(a), amount);
      await page.waitForFunction(
        (n) => window.printworks.completedSyncs() > n && window.printworks.pendingSyncs() === 0, synced, { timeout: 10_000 });
    };
    const start = await page.evaluate(() => window.printworks.money());
    await storeMoney(500);  // prefs.json
    await storeMoney(250);  // prefs.json again, the earlier one kept as prefs.json.bak
    await page.close();

    // Break the stored prefs.json while no game page is open (a page of the same origin shares
    // the storage): the IndexedDB file store keeps one record per path.
    const tamper = await context.newPage();
    await tamper.goto(`${baseUrl}not-the-game`);
    const broken = await tamper.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open("/data");
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const tx = open.result.transaction("FILE_DATA", "readwrite");
        const files = tx.objectStore("FILE_DATA");
        const get = files.get("/data/prefs.json");
        get.onsuccess = () => {
          if (!get.result) return resolve(false);
          files.put({ ...get.result, timestamp: new Date(), contents: new TextEncoder().encode('{"TotalMoney": {"t": ') }, "/data/prefs.json");
        };
        tx.oncomplete = () => resolve(true);
        tx.onerror = () => reject(tx.error);
      };
    }));
    assert.ok(broken, "the save is stored under /data/prefs.json");

    const console_ = [];
    tamper.on("console", (m) => console_.push(m.text()));
    tamper.on("pageerror", (e) => errors.push(e.message));
    await tamper.goto(`${baseUrl}printworks.html`);
    await waitForFrames(tamper, 10);
    // The parse error is caught (C++ exceptions work in the build) and reported; play goes on
    // from the last good file.
    assert.equal(await tamper.evaluate(() => window.printworks.money()), start + 500);
    assert.ok(console_.some((l) => l.includes("prefs.json is not valid JSON (parse error")),
      `no report of the broken file in: ${console_.join(" | ")}`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("hiding the page saves and stores at once", async () => {
    const { context, page, errors } = await openGame();
    await page.waitForFunction(() => window.printworks.pendingSyncs() === 0, null, { timeout: 10_000 });
    const start = await page.evaluate(() => window.printworks.money());
    // Earned and hidden in one task: no frame runs in between, so only the hide handler can
    // have saved it.
    const r = await page.evaluate(() => {
      const p = window.printworks, frames = p.frames();
      p.addMoney(77);
      window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: false }));
      return { sameFrame: p.frames() === frames, pending: p.pendingSyncs() };
    });
    assert.ok(r.sameFrame);
    assert.ok(r.pending > 0, "hiding the page started storing the data folder");
    await page.waitForFunction(() => window.printworks.pendingSyncs() === 0, null, { timeout: 10_000 });
    await page.reload();
    await waitForFrames(page, 10);
    assert.equal(await page.evaluate(() => window.printworks.money()), start + 77);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
