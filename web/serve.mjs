// A static file server for the browser build, bound to the loopback address only.
//
//   node web/serve.mjs [folder] [port]      (defaults: build/web, 8080; port 0 picks a free one)
//
// Serves the folder's files with the types browsers insist on (application/wasm lets the page
// compile while it downloads), and nothing outside the folder. Where the build made a Brotli
// (.br) or gzip (.gz) copy and the browser accepts that coding, the copy is sent with
// Content-Encoding, the original's type and `Vary: Accept-Encoding`. Every answer carries an ETag
// and asks to be revalidated, so a rebuilt file is never taken from a stale cache.
import { createServer } from "node:http";
import { createReadStream, promises as fs } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".webmanifest": "application/manifest+json",
  ".txt": "text/plain; charset=utf-8",
};

// The codings in `accept` (an Accept-Encoding header) with a non-zero weight.
function acceptedCodings(accept) {
  const out = new Set();
  for (const part of (accept ?? "").split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    const q = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
    if (name && !(q && Number(q.slice(2)) === 0)) out.add(name);
  }
  return out;
}
const CODINGS = [["br", ".br"], ["gzip", ".gz"]];

// Starts serving `root`; resolves to { server, url } once listening. `onResponse`, if given, hears
// of every file answer: { path, status, coding, bytes } (bytes: the body sent, 0 for a 304).
export function serve(root, { port = 0, host = "127.0.0.1", onResponse = null } = {}) {
  const base = path.resolve(root);
  const server = createServer(async (req, res) => {
    try {
      if (req.method !== "GET" && req.method !== "HEAD") {
        res.writeHead(405, { Allow: "GET, HEAD" }).end();
        return;
      }
      let rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
      if (rel.endsWith("/")) rel += "printworks.html";
      const file = path.resolve(base, "." + rel);
      if (file !== base && !file.startsWith(base + path.sep)) {
        res.writeHead(403).end();
        return;
      }
      const stat = await fs.stat(file).catch(() => null);
      if (!stat || !stat.isFile()) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
        return;
      }
      const headers = {
        "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
        "Content-Length": stat.size,
        "Cache-Control": "no-cache",
      };
      let body = file, sent = stat, coding = "identity";
      const accepted = acceptedCodings(req.headers["accept-encoding"]);
      let precompressed = false;
      for (const [name, ext] of CODINGS) {
        const copy = await fs.stat(file + ext).catch(() => null);
        if (!copy || !copy.isFile()) continue;
        precompressed = true;
        if (!accepted.has(name)) continue;
        body = file + ext;
        sent = copy;
        coding = name;
        headers["Content-Encoding"] = name;
        headers["Content-Length"] = copy.size;
        break;
      }
      // A cache between us and the browser must keep the codings apart.
      if (precompressed) headers["Vary"] = "Accept-Encoding";
      // "no-cache" revalidates every time; the tag (the file's time and size, per coding) lets an
      // unchanged file come back as a bodiless 304, which the service worker's install relies on.
      const etag = `"${Math.round(sent.mtimeMs).toString(36)}-${sent.size.toString(36)}-${coding}"`;
      headers["ETag"] = etag;
      const match = req.headers["if-none-match"];
      if (match && match.split(",").some((t) => t.trim().replace(/^W\//, "") === etag)) {
        delete headers["Content-Length"];
        res.writeHead(304, headers).end();
        onResponse?.({ path: rel, status: 304, coding, bytes: 0 });
        return;
      }
      res.writeHead(200, headers);
      onResponse?.({ path: rel, status: 200, coding, bytes: req.method === "HEAD" ? 0 : sent.size });
      if (req.method === "HEAD") res.end();
      else createReadStream(body).pipe(res);
    } catch (e) {
      // A malformed address is the client's fault; anything else is ours.
      const status = e instanceof URIError ? 400 : 500;
      if (!res.headersSent) res.writeHead(status).end();
      onResponse?.({ path: req.url, status, coding: "identity", bytes: 0, error: String(e) });
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const { port: p } = server.address();
      resolve({ server, url: `http://${host}:${p}/` });
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const root = process.argv[2] ?? path.join(here, "..", "build", "web");
  const port = Number(process.argv[3] ?? 8080);
  const { url } = await serve(root, { port });
  console.log(`serving ${root} at ${url}printworks.html (Ctrl-C stops)`);
}
