// Finding and starting the Chromium the browser tests drive (the system's, never a downloaded one).
import { accessSync, constants } from "node:fs";
import path from "node:path";

const NAMES = ["chromium", "chromium-browser", "google-chrome", "google-chrome-stable"];

// $PW_CHROMIUM, else the first of the usual names on PATH.
export function findChromium() {
  const setting = process.env.PW_CHROMIUM;
  if (setting) return setting;
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    if (!dir) continue;
    for (const name of NAMES) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error(`no Chromium found: install one (scripts/setup-web does) or set PW_CHROMIUM; looked for ${NAMES.join(", ")} on PATH`);
}

// Headless, with software WebGL, and without the background traffic that a machine with a closed
// network refuses (updates, sync, safe-browsing lists). Playwright makes a fresh profile.
export function launchOptions(executablePath) {
  const args = [
    "--disable-gpu",
    "--enable-unsafe-swiftshader",  // WebGL2 on the CPU where there is no GPU
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium refuses to start as root with its sandbox on; as any other user it keeps it.
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  if (root) args.push("--no-sandbox");
  return { executablePath, headless: true, args, chromiumSandbox: !root };
}

// A mid-range phone, as the start-up goals count it: about 10 Mbit/s down with 40 ms latency and
// the CPU four times slower, set through a CDP session of the page (network enabled first).
export async function throttleLikeAPhone(cdp) {
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8,
  });
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
}
