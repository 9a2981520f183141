// The app icons, drawn from the game's own shapes and palette: a blue factory tile with a 3D
// printer whose head lays down a green part, and a gold coin. Anti-aliased by 4×4 supersampling
// of signed distances; written as RGBA PNG with node's zlib. No image files are read.
import { deflateSync } from "node:zlib";

const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
const C = {
  skyTop: hex("#5FB8F5"), skyBottom: hex("#2E9BF0"),
  frame: hex("#3B4656"), frameLight: hex("#56657A"), bed: hex("#E6EAF0"),
  part: hex("#4CC25A"), partEdge: hex("#B9F5C0"), head: hex("#E84A5F"), nozzle: hex("#2B323D"),
  coin: hex("#FFC233"), coinLight: hex("#FFE066"), coinDark: hex("#D9951A"),
};

// Distance helpers in icon units (the icon is 1 × 1, y down).
const box = (x, y, cx, cy, hw, hh, r = 0) => {
  const qx = Math.abs(x - cx) - hw + r, qy = Math.abs(y - cy) - hh + r;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
};
const circle = (x, y, cx, cy, r) => Math.hypot(x - cx, y - cy) - r;

// Layers back to front: [distance function, colour function]. `s` scales the motif about the
// centre (a maskable icon keeps it inside the middle 80 %).
function layers(s, tile) {
  const m = (f) => (x, y) => f(0.5 + (x - 0.5) / s, 0.5 + (y - 0.5) / s) * s;
  const L = [];
  L.push([tile ? (x, y) => box(x, y, 0.5, 0.5, 0.5, 0.5, 0.22) : () => -1,
    (x, y) => C.skyTop.map((a, i) => a + (C.skyBottom[i] - a) * y)]);
  // Printer: two uprights, a top beam, a bed.
  L.push([m((x, y) => Math.min(box(x, y, 0.22, 0.5, 0.045, 0.27, 0.02), box(x, y, 0.78, 0.5, 0.045, 0.27, 0.02))), () => C.frame]);
  L.push([m((x, y) => box(x, y, 0.5, 0.25, 0.32, 0.04, 0.02)), () => C.frameLight]);
  L.push([m((x, y) => box(x, y, 0.5, 0.74, 0.26, 0.035, 0.015)), () => C.bed]);
  // The part being printed, with its bright cut edge, and the head above it.
  L.push([m((x, y) => box(x, y, 0.46, 0.635, 0.14, 0.07, 0.02)), () => C.part]);
  L.push([m((x, y) => box(x, y, 0.46, 0.57, 0.14, 0.012, 0.008)), () => C.partEdge]);
  L.push([m((x, y) => box(x, y, 0.5, 0.25, 0.015, 0.03)), () => C.frame]);
  L.push([m((x, y) => box(x, y, 0.5, 0.39, 0.07, 0.06, 0.025)), () => C.head]);
  L.push([m((x, y) => Math.max(box(x, y, 0.5, 0.48, 0.025, 0.035), -(y - 0.45))), () => C.nozzle]);
  // Coin, lower right, over the frame.
  L.push([m((x, y) => circle(x, y, 0.74, 0.74, 0.16)), () => C.coinDark]);
  L.push([m((x, y) => circle(x, y, 0.74, 0.725, 0.145)), () => C.coin]);
  L.push([m((x, y) => Math.abs(circle(x, y, 0.74, 0.725, 0.1)) - 0.014), () => C.coinLight]);
  return L;
}

function crc32(buf) {
  let c, crc = 0xffffffff;
  for (let n = 0; n < buf.length; ++n) {
    c = (crc ^ buf[n]) & 0xff;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}
function png(size, rgba) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6;  // 8 bits, RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; ++y) {
    raw[y * (size * 4 + 1)] = 0;
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

// An icon of `size` pixels. maskable: a full-bleed square whose motif sits in the safe circle;
// otherwise a rounded tile on transparency.
export function drawIcon(size, { maskable = false } = {}) {
  const L = layers(maskable ? 0.78 : 1, !maskable);
  const out = Buffer.alloc(size * size * 4);
  const N = 4;
  for (let py = 0; py < size; ++py)
    for (let px = 0; px < size; ++px) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < N; ++sy)
        for (let sx = 0; sx < N; ++sx) {
          const x = (px + (sx + 0.5) / N) / size, y = (py + (sy + 0.5) / N) / size;
          let col = null;
          for (const [d, c] of L) if (d(x, y) <= 0) col = c(x, y);
          if (col) { r += col[0]; g += col[1]; b += col[2]; a += 1; }
        }
      const o = (py * size + px) * 4;
      // Colour averaged over the covered samples (straight alpha), coverage as alpha.
      out[o] = a ? Math.round(r / a) : 0; out[o + 1] = a ? Math.round(g / a) : 0;
      out[o + 2] = a ? Math.round(b / a) : 0; out[o + 3] = Math.round((255 * a) / (N * N));
    }
  return png(size, out);
}
