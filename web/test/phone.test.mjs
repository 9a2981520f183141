// The browser build as a phone meets it, under Chromium's phone emulation (touch, 3 device pixels
// per CSS pixel): the canvas fills the screen at the capped pixel ratio and keeps the HUD out of
// the notch, the device profile is a phone's, the page installs (manifest, icons, service worker)
// and plays offline with its save, survives rotation, walks the worker by touch with the
// joystick drawn, vibrates through navigator.vibrate only when the switch is on, holds still while
// hidden, and starts up in reported times on a throttled network and CPU.
//
// Screenshots of the phone profiles go to build/web-shots, or to $PW_WEB_SHOTS_DIR
// (`PW_WEB_SHOTS_DIR=docs scripts/test-web` refreshes the ones in docs/).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { PNG } from "pngjs";
import { chromium } from "playwright-core";

import { findChromium, launchOptions, throttleLikeAPhone } from "../browser.mjs";
import { serve } from "../serve.mjs";
import { changedPixels, colourStats, waitForFrames } from "./util.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.PW_WEB_BUILD ?? path.resolve(here, "..", "..", "build", "web");
const shotsDir = path.resolve(here, "..", "..", process.env.PW_WEB_SHOTS_DIR ?? path.join("build", "web-shots"));

// The drawing buffer's pixels per CSS pixel at the game's quality level (Medium): the device's 3,
// capped at 2.
const RATIO = 2;

let server, baseUrl, browser;
// Bytes the server sent, by path, since the last reset (the first-visit figure).
let served = [];

before(async () => {
  for (const f of ["printworks.html", "printworks.js", "printworks.wasm", "printworks.data", "sw.js", "manifest.webmanifest"])
    assert.ok(existsSync(path.join(buildDir, f)), `${path.join(buildDir, f)} is missing: build the web preset first`);
  ({ server, url: baseUrl } = await serve(buildDir, { onResponse: (r) => served.push(r) }));
  browser = await chromium.launch(launchOptions(findChromium()));
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A fresh phone (its own storage and service workers). `stubVibrate` replaces navigator.vibrate by
// a recorder (window.vibrations) before the page's scripts run.
async function newPhone({ width = 390, height = 844, locale = "en-US", stubVibrate = false } = {}) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, locale,
    userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36",
  });
  if (stubVibrate)
    await context.addInitScript(() => {
      window.vibrations = [];
      Object.defineProperty(Navigator.prototype, "vibrate", {
        configurable: true, writable: true, value: (pattern) => { window.vibrations.push(pattern); return true; },
      });
    });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  return { context, page, errors };
}

// Loads the game and taps "Tap to play" (full screen, portrait, sound).
// The quality level is held at the phone default: a loaded test machine would otherwise make the
// game lower it (and with it the pixel-ratio cap) in the middle of a test.
async function start(page, query = "") {
  await page.goto(`${baseUrl}printworks.html${query ? query + "&" : "?"}quality=1`);
  await waitForFrames(page, 10);
  await page.locator("#tap.shown").waitFor({ timeout: 10_000 });
  await page.tap("#tap");
  await page.locator("#tap.shown").waitFor({ state: "detached", timeout: 10_000 }).catch(() => {});
  assert.equal(await page.locator("#tap.shown").count(), 0, "the tap-to-play cover went away");
  await waitForFrames(page, 5);
}

const profile = (page) => page.evaluate(() => window.printworks.profile());
const layout = (page) => page.evaluate(() => window.printworks.layout());
const canvasSize = (page) => page.evaluate(() => {
  const r = canvas.getBoundingClientRect();
  return { w: canvas.width, h: canvas.height, cssW: r.width, cssH: r.height, left: r.left, top: r.top };
});

// Until the service worker of the page's origin is active and controls the page.
async function whenOffline(page) {
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30_000 });
}

// Where a visit's start-up went, in page milliseconds: the page's downloads (resource timing),
// its own marks, and the game's phases from main to the end of its first frame. Each row is
// [name, start, end]; the rows are checked to be in order and to end at the first frame.
async function startupPhases(page) {
  return page.evaluate(() => {
    const rows = [];
    const nav = performance.getEntriesByType("navigation")[0];
    if (nav) rows.push(["page (HTML)", nav.startTime, nav.responseEnd]);
    for (const e of performance.getEntriesByType("resource")) {
      const file = new URL(e.name).pathname.split("/").pop();
      if (/^printworks\.(js|wasm|data)$/.test(file)) rows.push([`download ${file}`, e.startTime, e.responseEnd]);
    }
    const mark = (n) => performance.getEntriesByName(n, "mark")[0]?.startTime;
    rows.push(["page script to graphics context", mark("pw: page script"), mark("pw: graphics context ready")]);
    rows.push(["page script to code compiled (streaming)", mark("pw: page script"), mark("pw: code compiled")]);
    rows.push(["code compiled to runtime ready (data files)", mark("pw: code compiled"), mark("pw: runtime ready")]);
    const phases = window.printworks.startPhases();
    for (const p of phases) rows.push([p.name, p.start, p.end]);
    return { rows, firstFrame: window.printworks.firstFrameMs(), main: phases[0]?.start };
  });
}

// The rows as lines of a table (one diagnostic each: the test runner shows a diagnostic on one line).
function phaseTable({ rows, firstFrame }) {
  const ms = (v) => (v === undefined || Number.isNaN(v) ? "?" : v.toFixed(0)).padStart(6);
  return rows.map(([n, a, b]) => `  ${n.padEnd(58)} ${ms(a)} → ${ms(b)} ms  (${ms(b - a)} ms)`)
    .concat([`  ${"first frame drawn".padEnd(58)} ${ms(firstFrame)} ms`]);
}

// Until `fn(arg)`, run in the page (it may be async), returns something truthy; returns that.
async function until(page, fn, arg, { timeout = 30_000, what = "a condition" } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await page.evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// Pays `amount` and waits until the save is in IndexedDB.
async function earnAndStore(page, amount) {
  const synced = await page.evaluate(() => window.printworks.completedSyncs());
  await page.evaluate((a) => window.printworks.addMoney(a), amount);
  await page.waitForFunction(
    (n) => window.printworks.completedSyncs() > n && window.printworks.pendingSyncs() === 0, synced, { timeout: 10_000 });
}

describe("phone", () => {
  // 390 × 844 has a notch and a home bar (top 47, bottom 34 CSS px); 360 × 740 has none; the
  // wider 450 × 800 once read as a tablet.
  const PHONES = [
    { width: 390, height: 844, locale: "en-US", language: "en", overY: true, insets: { top: 47, bottom: 34 }, shot: "phone-390x844.png" },
    { width: 360, height: 740, locale: "tr-TR", language: "tr", overY: false, insets: null, shot: "phone-360x740.png" },
    { width: 450, height: 800, locale: "en-GB", language: "en", overY: false, insets: null, shot: null },
  ];
  for (const phone of PHONES)
    test(`a ${phone.width}x${phone.height} phone: the canvas fills the screen, the profile is a phone's, the HUD keeps out of the notch`, async () => {
      const { context, page, errors } = await newPhone(phone);
      await start(page);
      const size = await canvasSize(page);
      assert.deepEqual([size.cssW, size.cssH], [phone.width, phone.height], "the canvas covers the viewport");
      assert.equal(await page.evaluate(() => devicePixelRatio), 3);
      assert.deepEqual([size.w, size.h], [phone.width * RATIO, phone.height * RATIO], "drawing buffer at the capped ratio");
      assert.ok(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), "a touch screen");
      assert.ok(await page.evaluate(() => !!document.fullscreenElement), "tap to play went full screen");

      const p = await profile(page);
      assert.equal(p.isTablet, false, `${phone.width}x${phone.height} at ${p.dpi} dpi is a phone`);
      assert.equal(p.isOverYPhone, phone.overY);
      assert.deepEqual([p.screenWidth, p.screenHeight], [size.w, size.h]);
      assert.equal(p.dpi, 160 * RATIO);
      assert.equal(p.language, phone.language, `the language of a ${phone.locale} browser`);
      assert.equal(p.hasVibrator, true, "Chromium offers navigator.vibrate");
      // The first tap unlocked the sound (a page's audio starts suspended).
      assert.equal(await page.evaluate(() => Module.SDL2?.audioContext?.state ?? "none"), "running");

      const without = await layout(page);
      assert.ok(without.wallet, "the HUD has a wallet");
      assert.deepEqual(p.insets, [0, 0, 0, 0]);
      if (phone.insets) {
        const cdp = await context.newCDPSession(page);
        const { top, bottom } = phone.insets;
        await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: { top, topMax: top, bottom, bottomMax: bottom, left: 0, right: 0 } });
        await page.waitForFunction((want) => window.printworks.profile().insets.join() === want,
          [0, top * RATIO, 0, bottom * RATIO].join(), { timeout: 5_000 });
        await waitForFrames(page, 3);
        const inside = await layout(page);
        const limit = size.h - top * RATIO;
        assert.ok(inside.wallet[3] <= limit + 0.5, `the wallet's top ${inside.wallet[3]} is below the notch (${limit})`);
        assert.ok(without.wallet[3] - inside.wallet[3] > top * RATIO * 0.5,
          `the wallet moved down out of the notch: ${without.wallet[3]} -> ${inside.wallet[3]}`);
      }
      // Nothing on the page but the game takes a touch: no scrolling, zooming, pull-to-refresh,
      // selecting or long-press menu.
      const page_ = await page.evaluate(() => {
        const css = (el) => { const s = getComputedStyle(el); return [s.touchAction, s.overscrollBehaviorY, s.userSelect].join(); };
        const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
        canvas.dispatchEvent(menu);
        const select = new Event("selectstart", { bubbles: true, cancelable: true });
        document.body.dispatchEvent(select);
        return { html: css(document.documentElement), body: css(document.body), canvas: getComputedStyle(canvas).touchAction,
          menu: menu.defaultPrevented, select: select.defaultPrevented, scroll: document.scrollingElement.scrollHeight - innerHeight };
      });
      assert.deepEqual(page_, { html: "none,none,none", body: "none,none,none", canvas: "none", menu: true, select: true, scroll: 0 });
      await waitForFrames(page, 10);
      const png = await page.screenshot({ scale: "css" });
      const stats = colourStats(png);
      assert.ok(stats.distinct >= 40 && stats.topShare < 0.85, `a drawn factory (${stats.distinct} colours)`);
      if (phone.shot) {
        mkdirSync(shotsDir, { recursive: true });
        writeFileSync(path.join(shotsDir, phone.shot), png);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });

  test("installable: the manifest parses with its icons and the service worker becomes active", async () => {
    const { context, page, errors } = await newPhone();
    await page.goto(`${baseUrl}printworks.html`);
    await waitForFrames(page, 5);
    const cdp = await context.newCDPSession(page);
    const { errors: manifestErrors, data } = await cdp.send("Page.getAppManifest");
    assert.deepEqual(manifestErrors, [], "the manifest parses without complaints");
    const m = JSON.parse(data);
    assert.equal(m.name, "Printworks");
    assert.equal(m.display, "standalone");
    assert.equal(m.orientation, "portrait");
    assert.match(m.theme_color, /^#[0-9a-f]{6}$/i);
    assert.match(m.background_color, /^#[0-9a-f]{6}$/i);
    const icon = async (want) => {
      const entry = m.icons.find((i) => i.sizes === `${want.size}x${want.size}` && i.purpose === want.purpose);
      assert.ok(entry, `a ${want.size} px ${want.purpose} icon is listed`);
      const res = await page.request.get(new URL(entry.src, baseUrl).href);
      assert.equal(res.headers()["content-type"], "image/png");
      const png = PNG.sync.read(await res.body());
      assert.deepEqual([png.width, png.height], [want.size, want.size]);
      let opaque = 0;
      for (let i = 3; i < png.data.length; i += 4) if (png.data[i] === 255) ++opaque;
      return { stats: colourStats(PNG.sync.write(png)), opaqueShare: opaque / (want.size * want.size) };
    };
    for (const want of [{ size: 192, purpose: "any" }, { size: 512, purpose: "any" }, { size: 512, purpose: "maskable" }]) {
      const { stats, opaqueShare } = await icon(want);
      assert.ok(stats.distinct >= 12, `the ${want.size} px ${want.purpose} icon is a picture (${stats.distinct} colours)`);
      // A maskable icon is cut to any shape by the launcher: it must cover its whole square.
      if (want.purpose === "maskable") assert.equal(opaqueShare, 1, "the maskable icon is fully opaque");
      else assert.ok(opaqueShare > 0.5 && opaqueShare < 1, "a rounded tile on transparency");
    }
    // The files come precompressed, as the browser asks, with the original's type.
    const wasm = path.join(buildDir, "printworks.wasm");
    for (const [accept, coding, file] of [["gzip, deflate, br", "br", wasm + ".br"], ["gzip", "gzip", wasm + ".gz"], ["identity", undefined, wasm]]) {
      const res = await page.request.get(`${baseUrl}printworks.wasm`, { headers: { "Accept-Encoding": accept } });
      const h = res.headers();
      assert.equal(h["content-type"], "application/wasm");
      assert.equal(h["content-encoding"], coding, `Accept-Encoding: ${accept}`);
      assert.equal(Number(h["content-length"]), readFileSync(file).length);
      assert.equal(h["vary"], "Accept-Encoding");
      assert.ok(h["etag"], "an ETag to revalidate with");
    }
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    // An automated browser's profile counts as incognito, where nothing installs; that is the
    // harness, not the page.
    const real = installabilityErrors.filter((e) => e.errorId !== "in-incognito");
    assert.deepEqual(real, [], "nothing keeps the page from being installed");

    await whenOffline(page);
    const sw = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return { state: reg.active.state, script: reg.active.scriptURL, caches: await caches.keys() };
    });
    const { version } = JSON.parse(readFileSync(path.join(buildDir, "sizes.json"), "utf8"));
    assert.equal(sw.state, "activated");
    assert.ok(sw.script.endsWith("/sw.js"));
    assert.deepEqual(sw.caches, [`printworks-${version}`], "one cache, named after this build");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a second visit plays offline and keeps the save; a new build replaces the cache and keeps it too", async () => {
    // A copy of the build of our own, so that a "new build" can be made by changing it.
    const dir = mkdtempSync(path.join(os.tmpdir(), "printworks-web-"));
    cpSync(buildDir, dir, { recursive: true });
    const own = await serve(dir);
    try {
      const { context, page, errors } = await newPhone();
      const url = `${own.url}printworks.html`;
      await page.goto(url);
      await waitForFrames(page, 10);
      await whenOffline(page);
      const start = await page.evaluate(() => window.printworks.money());
      await earnAndStore(page, 4321);

      await context.setOffline(true);
      const fromWorker = [];
      page.on("response", (r) => { if (r.fromServiceWorker()) fromWorker.push(new URL(r.url()).pathname); });
      await page.goto(`${url}?seed=5`);  // flags in the address are still the cached page
      await waitForFrames(page, 10);
      assert.equal(await page.evaluate(() => window.printworks.money()), start + 4321, "the save came back offline");
      for (const f of ["/printworks.html", "/printworks.js", "/printworks.wasm", "/printworks.data"])
        assert.ok(fromWorker.includes(f), `${f} came from the service worker (got ${fromWorker.join(", ")})`);
      // It plays: the worker walks on a key, and earnings are stored.
      const before = await page.evaluate(() => window.printworks.worker());
      await page.keyboard.down("w");
      await page.waitForTimeout(400);
      await page.keyboard.up("w");
      await waitForFrames(page, 3);
      const after = await page.evaluate(() => window.printworks.worker());
      assert.ok(after.z - before.z > 0.3, `the worker walked offline (${(after.z - before.z).toFixed(2)})`);
      await earnAndStore(page, 9);
      await context.setOffline(false);

      // A new build: other bytes in the page and a service worker of another version (as the
      // build makes them; no compressed copies, so the server sends these files as they are).
      const oldVersion = JSON.parse(readFileSync(path.join(dir, "sizes.json"), "utf8")).version;
      const newVersion = "0123456789abcdef";
      for (const [f, edit] of [["printworks.html", (t) => t.replace("</body>", "<!-- build 2 -->\n</body>")],
                               ["sw.js", (t) => t.replace(oldVersion, newVersion)]]) {
        const text = readFileSync(path.join(dir, f), "utf8");
        const changed = edit(text);
        assert.notEqual(changed, text, `${f} changed`);
        writeFileSync(path.join(dir, f), changed);
        rmSync(path.join(dir, f + ".br"), { force: true });
        rmSync(path.join(dir, f + ".gz"), { force: true });
      }
      // The next visit (served by the old worker) looks for a newer build. Headless Chromium
      // under automation holds that check until about a minute after the install.
      await page.goto(url);
      await until(page, async (v) => (await caches.keys()).join() === `printworks-${v}`, newVersion,
        { timeout: 150_000, what: "the new build's cache to replace the old one" });
      await page.goto(url);
      await waitForFrames(page, 5);
      assert.ok((await page.content()).includes("<!-- build 2 -->"), "the page is the new build's");
      assert.equal(await page.evaluate(() => window.printworks.money()), start + 4330, "the save outlived the cache update");
      assert.deepEqual(errors, []);
      await context.close();
    } finally {
      own.server.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("turning to landscape and back keeps the game and refits the canvas", async () => {
    const { context, page, errors } = await newPhone();
    await start(page);
    await earnAndStore(page, 250);
    const state = async () => page.evaluate(() => ({ money: window.printworks.money(), worker: window.printworks.worker(), frames: window.printworks.frames() }));
    const before = await state();
    const profileBefore = await profile(page);

    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForFunction(() => canvas.width > 0 && canvas.height === 390 * 2, null, { timeout: 5_000 });
    await waitForFrames(page, 10);
    const side = await canvasSize(page);
    assert.equal(side.cssH, 390, "held sideways the game is a column as tall as the screen");
    assert.ok(Math.abs(side.cssW - (390 * 9) / 16) < 1, `a 9:16 column, got ${side.cssW} CSS px wide`);
    assert.ok(Math.abs(side.w - side.cssW * RATIO) <= 1, `the drawing buffer follows (${side.w} for ${side.cssW})`);
    assert.ok(Math.abs(side.left - (844 - side.cssW) / 2) < 1, "centred");
    const mid = await state();
    assert.equal(mid.money, before.money);
    assert.ok(mid.frames > before.frames);

    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForFunction(() => canvas.width === 390 * 2 && canvas.height === 844 * 2, null, { timeout: 5_000 });
    await waitForFrames(page, 10);
    const back = await state();
    assert.equal(back.money, before.money);
    assert.ok(Math.hypot(back.worker.x - before.worker.x, back.worker.z - before.worker.z) < 0.05, "the worker stayed put");
    // The device profile is worked out once, at start.
    assert.deepEqual(await profile(page), profileBefore);
    const stats = colourStats(await page.screenshot({ scale: "css" }));
    assert.ok(stats.distinct >= 40, `still drawing after the turn (${stats.distinct} colours)`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a touch drag walks the worker with the joystick drawn under the finger", async () => {
    const { context, page, errors } = await newPhone();
    await start(page);
    await waitForFrames(page, 10);
    const cdp = await context.newCDPSession(page);
    const x = 195, y = 600, dx = 50;  // CSS px; the canvas fills the viewport
    const clip = { x: x - 60, y: y - 60, width: 160, height: 120 };
    const quiet = await page.screenshot({ clip });
    const before = await page.evaluate(() => window.printworks.worker());
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    for (let i = 1; i <= 5; ++i)
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: x + (dx * i) / 5, y }] });
    await waitForFrames(page, 3);
    const held = await layout(page);
    const drawn = await page.screenshot({ clip });
    await page.waitForTimeout(300);
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await waitForFrames(page, 3);
    const after = await page.evaluate(() => window.printworks.worker());
    const released = await layout(page);

    const j = held.joystick;
    assert.ok(j && j.shown, "the joystick shows while the finger is down");
    // Drawing-buffer pixels from the bottom-left.
    assert.ok(Math.abs(j.ring[0] - x * RATIO) < 2 && Math.abs(j.ring[1] - (844 - y) * RATIO) < 2, `the ring is under the touch (${j.ring})`);
    const reach = Math.min(dx * RATIO, j.radius);
    assert.ok(Math.abs(j.handle[0] - j.ring[0] - reach) < 2, `the handle follows the finger (${j.handle})`);
    assert.ok(after.x - before.x > 0.3, `the worker walked right (${(after.x - before.x).toFixed(2)})`);
    assert.ok(Math.abs(after.z - before.z) < (after.x - before.x) / 2, "and not sideways");
    assert.equal(released.joystick.shown, false, "the ring hides on release");
    // On screen: the ring and handle change the pixels under the finger, and go with it.
    const changed = changedPixels(quiet, drawn), area = clip.width * clip.height * 9;
    assert.ok(changed > area * 0.05, `the joystick is drawn: ${changed} of ${area} pixels changed`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("vibration reaches navigator.vibrate when the switch is on and not when off; a hidden page holds still", async () => {
    const { context, page, errors } = await newPhone({ stubVibrate: true });
    await start(page);
    const calls = () => page.evaluate(() => window.vibrations.slice());
    const pulses = async () => (await calls()).filter((p) => p !== 0);
    assert.equal((await profile(page)).hasVibrator, true, "the stub counts as a vibrator");
    assert.equal((await profile(page)).vibration, 0, "vibration is off on a fresh install");

    // Off: neither a pulse nor the continuous vibration.
    await page.evaluate(() => { const p = window.printworks; p.vibrate(0); p.vibrate(1); p.vibrate(2); });
    await page.waitForTimeout(700);
    await waitForFrames(page, 3);
    assert.deepEqual(await pulses(), [], "nothing vibrates with the switch off");

    await page.evaluate(() => window.printworks.setVibration(1));
    assert.equal((await profile(page)).vibration, 1);
    await page.evaluate(() => { window.vibrations.length = 0; window.printworks.vibrate(0); window.printworks.vibrate(1); });
    assert.deepEqual(await calls(), [100, 200], "a short and a long pulse");

    // Continuous: a 100 ms pulse every quarter of a second until stopped.
    await page.evaluate(() => { window.vibrations.length = 0; window.printworks.vibrate(2); });
    await page.waitForFunction(() => window.vibrations.filter((p) => p === 100).length >= 3, null, { timeout: 5_000 });
    // Hidden: frames stop (no game time, no pulses), vibration stops; shown again: it goes on.
    const hidden = await page.evaluate(async () => {
      let state = "hidden";
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
      Object.defineProperty(document, "hidden", { configurable: true, get: () => state === "hidden" });
      window.showPage = () => { state = "visible"; document.dispatchEvent(new Event("visibilitychange")); };
      document.dispatchEvent(new Event("visibilitychange"));
      const p = window.printworks, frames = p.frames(), pulsesBefore = window.vibrations.length;
      const last = window.vibrations[window.vibrations.length - 1];
      await new Promise((r) => setTimeout(r, 800));
      return { paused: p.paused(), frames: p.frames() - frames, pulses: window.vibrations.length - pulsesBefore, last,
        audio: Module.SDL2?.audioContext?.state };
    });
    assert.equal(hidden.paused, true);
    assert.equal(hidden.frames, 0, "no frames while hidden");
    assert.equal(hidden.last, 0, "hiding stopped the vibration");
    assert.equal(hidden.pulses, 0, "no pulses while hidden");
    assert.equal(hidden.audio, "suspended", "the sound is suspended while hidden");
    await page.evaluate(() => { window.vibrations.length = 0; window.showPage(); });
    await waitForFrames(page, 5);
    assert.equal(await page.evaluate(() => window.printworks.paused()), false);
    await page.waitForFunction(() => Module.SDL2?.audioContext?.state === "running", null, { timeout: 5_000 });
    await page.waitForFunction(() => window.vibrations.filter((p) => p === 100).length >= 1, null, { timeout: 5_000 });

    await page.evaluate(() => window.printworks.vibrate(3));
    await waitForFrames(page, 2);
    const stopped = (await calls()).length;
    await page.waitForTimeout(700);
    await waitForFrames(page, 3);
    assert.equal((await calls()).length, stopped, "stopped means stopped");

    // Off again: nothing.
    await page.evaluate(() => { window.printworks.setVibration(0); window.vibrations.length = 0; window.printworks.vibrate(1); });
    assert.deepEqual(await pulses(), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("start-up on a throttled phone: first visit and repeat visit times and bytes (reported)", async (t) => {
    const { context, page, errors } = await newPhone();
    // A mid-range phone: about 10 Mbit/s down with 40 ms latency, the CPU four times slower.
    const throttle = async (p) => throttleLikeAPhone(await context.newCDPSession(p));
    // Nothing is evaluated in the page until its first frame is likely drawn: the first
    // evaluation sets up the driver's helper script, some 30 ms of the page's main thread that
    // would otherwise count against the start-up.
    const firstFrame = async (p, timeout) => {
      await p.waitForTimeout(3000);
      await p.waitForFunction(() => window.printworks && window.printworks.firstFrameMs() > 0, null, { timeout });
      return p.evaluate(() => window.printworks.firstFrameMs());
    };
    await throttle(page);
    served = [];
    await page.goto(`${baseUrl}printworks.html`);
    const cold = await firstFrame(page, 120_000);
    const coldPhases = await startupPhases(page);
    // Everything the first visit downloads, the offline copy included: the worker's install
    // revalidates what the page already has, so nothing comes twice.
    await whenOffline(page);
    const coldBytes = served.reduce((n, r) => n + r.bytes, 0);
    const twice = served.filter((r) => r.status === 200).map((r) => r.path).filter((p, i, all) => all.indexOf(p) !== i);
    assert.deepEqual(twice, [], "no file was downloaded twice on the first visit");
    // A player plays on: once the worker has taken over, the page compiles the worker's copy of
    // the code, so that the compiled code the browser keeps a second or two into play is kept
    // beside the copy the repeat visit is served (web/shell.html, keepCompiledCode).
    await page.waitForFunction(() => performance.getEntriesByName("pw: worker code compiled").length > 0, null, { timeout: 30_000 });
    await page.waitForTimeout(1500);

    await page.close();  // one game at a time on the CPU
    // A moment for the first page's teardown, which would otherwise share the CPU with the start.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const again = await context.newPage();
    await throttle(again);
    served = [];
    await again.goto(`${baseUrl}printworks.html`);
    const warm = await firstFrame(again, 60_000);
    const warmPhases = await startupPhases(again);
    const warmBytes = served.reduce((n, r) => n + r.bytes, 0);

    const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
    // The goals on a mid-range phone: 1.5 s to the first frame on the first visit, 0.5 s on a
    // repeat visit; the ratio says how far off a run is (above 1: slower than the goal).
    // One table: the first frame against its goal, split where the game's main starts (before
    // it: the page, code and data; after it: the game's own start and first frame).
    const split = (phases, total) => [phases.main ?? NaN, total - (phases.main ?? NaN)];
    const ms = (v) => (Number.isNaN(v) ? "?" : v.toFixed(0)).padStart(6);
    t.diagnostic(`start-up under phone throttling (10 Mbit/s, 40 ms, CPU 4x slower); load average ${os.loadavg()[0].toFixed(1)}`);
    t.diagnostic(`  ${"visit".padEnd(22)} ${"first frame".padStart(11)} ${"goal".padStart(6)} ${"ratio".padStart(6)} ${"to main".padStart(8)} ${"game".padStart(6)}  downloaded`);
    for (const [what, total, goal, phases, bytes] of [["cold (first visit)", cold, 1500, coldPhases, coldBytes],
                                                       ["warm (repeat visit)", warm, 500, warmPhases, warmBytes]]) {
      const [toMain, game] = split(phases, total);
      t.diagnostic(`  ${what.padEnd(22)} ${ms(total)} ms ${ms(goal)} ${(total / goal).toFixed(2).padStart(6)} ${ms(toMain)}   ${ms(game)}  ${kb(bytes)}`);
    }
    t.diagnostic(`cold / warm: ${(cold / warm).toFixed(1)} (ratio above 1: slower than the goal; the offline copy is in the first visit's bytes)`);
    for (const [what, phases] of [["first visit", coldPhases], ["repeat visit", warmPhases]]) {
      t.diagnostic(`${what}, phases (page ms: start → end (duration)):`);
      for (const line of phaseTable(phases)) t.diagnostic(line);
    }
    // The game's phases follow one another and end with the first frame.
    for (const { rows, firstFrame } of [coldPhases, warmPhases]) {
      const game = rows.slice(rows.findIndex(([n]) => n === "data folder from IndexedDB"));
      assert.ok(game.length >= 8, `the game reported its start-up phases: ${JSON.stringify(rows)}`);
      for (let i = 1; i < game.length; ++i) assert.ok(game[i][1] >= game[i - 1][2] - 0.01, `${game[i][0]} starts after ${game[i - 1][0]}`);
      assert.ok(Math.abs(game.at(-1)[2] - firstFrame) < 50, "the last phase ends with the first frame");
    }
    // Generous ceilings, far above the goals (1.5 s and 0.5 s): the CPU slowdown multiplies
    // whatever else the machine is doing, and WebGL runs on the CPU here.
    assert.ok(cold < 30_000, `first visit took ${cold.toFixed(0)} ms to its first frame`);
    assert.ok(warm < 20_000, `repeat visit took ${warm.toFixed(0)} ms to its first frame`);
    assert.ok(coldBytes < 1024 * 1024, `the first visit downloads ${kb(coldBytes)}`);
    assert.ok(warmBytes < 16 * 1024, `the repeat visit comes from the cache (${kb(warmBytes)} downloaded)`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
