#!/usr/bin/env node
// Draws the application's 32 x 32 tray picture (an RGBA PNG) into icons/: a rounded square with a ring.
// Kept so the picture can be redrawn; the build embeds the committed file.
//   node draw-icon.mjs <out.png>
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const size = 32;

function crc32(bytes) {
  let crc = ~0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// Coverage of a pixel by a shape, from 4 x 4 samples, so edges are smooth.
function coverage(x, y, inside) {
  let n = 0;
  for (let j = 0; j < 4; j++) for (let l = 0; l < 4; l++) if (inside(x + (j + 0.5) / 4, y + (l + 0.5) / 4)) n++;
  return n / 16;
}

const roundedSquare = (x, y) => {
  const r = 7,
    lo = 1,
    hi = size - 1;
  const cx = Math.min(Math.max(x, lo + r), hi - r),
    cy = Math.min(Math.max(y, lo + r), hi - r);
  return x >= lo && x <= hi && y >= lo && y <= hi && (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
};
const ring = (x, y) => Math.abs(Math.hypot(x - 16, y - 16) - 8) <= 2.6;

const raw = Buffer.alloc(size * (size * 4 + 1));
for (let y = 0; y < size; y++) {
  raw[y * (size * 4 + 1)] = 0; // filter: none
  for (let x = 0; x < size; x++) {
    const body = coverage(x, y, roundedSquare);
    const mark = coverage(x, y, (px, py) => roundedSquare(px, py) && ring(px, py));
    const mix = (base, top) => Math.round(base * (1 - mark / Math.max(body, 1e-9)) + top * (mark / Math.max(body, 1e-9)));
    const at = y * (size * 4 + 1) + 1 + x * 4;
    raw[at] = mix(20, 255);
    raw[at + 1] = mix(170, 255);
    raw[at + 2] = mix(125, 255);
    raw[at + 3] = Math.round(body * 255);
  }
}

const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(raw, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);
writeFileSync(process.argv[2], png);
