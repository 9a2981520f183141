// The page's service worker: keeps one copy of the build so that the game starts without the
// network. web/tools/postbuild.mjs fills in the version (a hash of the cached files' bytes) and
// the file list. A new build installs its own cache and, once active, deletes the older ones.
// Saves live in IndexedDB, which this worker never touches.
"use strict";
const VERSION = "__VERSION__";
const FILES = __FILES__;
const PREFIX = "printworks-";
const CACHE = PREFIX + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Revalidated with the server: a file the page has just downloaded comes back as a 304 from
    // the HTTP cache instead of a second download, and a stale copy is never taken.
    await cache.addAll(FILES.map((f) => new Request(f, { cache: "no-cache" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

// The build's files from the cache (the page's address may carry flags: ?autoplay, ?seed=…);
// anything else goes to the network as usual.
self.addEventListener("fetch", (event) => {
  const req = event.request;
  if (req.method !== "GET") return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let rel = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (rel === "") rel = "printworks.html";
  if (rel === null || !FILES.includes(rel)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(rel);
    return hit ?? fetch(req);
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "version") event.source?.postMessage({ version: VERSION });
});
