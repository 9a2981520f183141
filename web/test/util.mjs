// Helpers shared by the page's tests: waiting for the game's frames and comparing screenshots.
import assert from "node:assert/strict";

import { PNG } from "pngjs";

// Until the game has finished `count` more frames than it had; the loading status is then gone.
export async function waitForFrames(page, count, timeout = 60_000) {
  await page.waitForFunction(() => window.printworks && window.printworks.frames() >= 1, null, { timeout });
  const start = await page.evaluate(() => window.printworks.frames());
  await page.waitForFunction((n) => window.printworks.frames() >= n, start + count, { timeout });
}

// Colour statistics of a PNG: distinct colours (5 bits a channel) and the share of the commonest.
export function colourStats(png) {
  const { data, width, height } = PNG.sync.read(png);
  const counts = new Map();
  for (let i = 0; i < data.length; i += 4) {
    const key = ((data[i] >> 3) << 10) | ((data[i + 1] >> 3) << 5) | (data[i + 2] >> 3);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const top = Math.max(...counts.values());
  return { width, height, distinct: counts.size, topShare: top / (width * height) };
}

// Pixels whose colour differs clearly between two screenshots of the same size.
export function changedPixels(a, b) {
  const x = PNG.sync.read(a), y = PNG.sync.read(b);
  assert.equal(x.data.length, y.data.length);
  let n = 0;
  for (let i = 0; i < x.data.length; i += 4) {
    const d = Math.abs(x.data[i] - y.data[i]) + Math.abs(x.data[i + 1] - y.data[i + 1]) + Math.abs(x.data[i + 2] - y.data[i + 2]);
    if (d > 48) ++n;
  }
  return n;
}
