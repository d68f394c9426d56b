// Writes the globe's data files from Natural Earth's 1:50m land and country shapes (the world-atlas package,
// ISC licence, public-domain data) and the system's copy of the IANA zone table. Run by hand when the data
// should change, and commit what it writes:
//   npx vite-node tools/globe-data/generate.ts
// Nothing here ships; the front-end only reads the files.

import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';
import { feature, mesh } from 'topojson-client';
import { encodePng } from './png';
import { signedDistances } from './distance';
import { type Ring, unwrapRing } from './rings';
import { zoneRows } from './zone-table';

const here = dirname(fileURLToPath(import.meta.url));
const globeDir = join(here, '../../src/screens/globe');
const require = createRequire(import.meta.url);
const atlas = (name: string) => JSON.parse(readFileSync(require.resolve(`world-atlas/${name}`), 'utf8'));

const WIDTH = 2048;
const HEIGHT = 1024;
const SUPER = 4; // the land is rasterised this many times finer, so the distances carry sub-texel detail
const SATURATION = 16; // texels on either side of the coast that the byte range covers
const LAND_POINTS = 115_000;
const COAST_POINTS = 11_234;

// Even-odd fill of each polygon at the centres of a fine equirectangular grid, wrapping across; the polygons
// of the land set do not overlap, so their union is the OR of the fills.
function rasteriseLand(polygons: readonly (readonly Ring[])[], width: number, height: number): Uint8Array {
  const mask = new Uint8Array(width * height);
  const crossings: number[] = [];
  for (const polygon of polygons) {
    const rings = polygon.map(unwrapRing).filter((ring) => ring !== null);
    let south = 90;
    let north = -90;
    for (const ring of rings) {
      for (const [, lat] of ring) {
        south = Math.min(south, lat);
        north = Math.max(north, lat);
      }
    }
    const firstRow = Math.max(0, Math.floor(((90 - north) / 180) * height - 0.5));
    const lastRow = Math.min(height - 1, Math.ceil(((90 - south) / 180) * height - 0.5));
    for (let row = firstRow; row <= lastRow; row++) {
      const lat = 90 - ((row + 0.5) * 180) / height;
      crossings.length = 0;
      for (const ring of rings) {
        for (let i = 0; i < ring.length - 1; i++) {
          const [lon0, lat0] = ring[i]!;
          const [lon1, lat1] = ring[i + 1]!;
          if (lat0 > lat === lat1 > lat) continue;
          crossings.push(lon0 + ((lat - lat0) / (lat1 - lat0)) * (lon1 - lon0));
        }
      }
      crossings.sort((a, b) => a - b);
      for (let i = 0; i + 1 < crossings.length; i += 2) {
        const from = Math.ceil(((crossings[i]! + 180) / 360) * width - 0.5);
        const to = Math.ceil(((crossings[i + 1]! + 180) / 360) * width - 0.5) - 1;
        for (let x = from; x <= to; x++) mask[row * width + (((x % width) + width) % width)] = 1;
      }
    }
  }
  return mask;
}

function earthTexture(fine: Float32Array): Uint8Array {
  const fineWidth = WIDTH * SUPER;
  const pixels = new Uint8Array(WIDTH * HEIGHT);
  const half = SUPER / 2;
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      // The texel's centre lies between the four middle fine cells; their mean distance is the texel's.
      let sum = 0;
      for (const dy of [half - 1, half]) for (const dx of [half - 1, half]) sum += fine[(y * SUPER + dy) * fineWidth + x * SUPER + dx]!;
      const texels = sum / 4 / SUPER;
      pixels[y * WIDTH + x] = Math.max(0, Math.min(255, Math.round(128 + texels * 8)));
    }
  }
  return pixels;
}

// A small fixed generator, so that every run writes the same files.
function splitMix(seed: bigint) {
  let state = seed;
  return () => {
    state = (state + 0x9e3779b97f4a7c15n) & 0xffffffffffffffffn;
    let z = state;
    z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & 0xffffffffffffffffn;
    z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & 0xffffffffffffffffn;
    return Number((z ^ (z >> 31n)) >> 11n) / 2 ** 53;
  };
}

function fibonacciSphere(count: number): [number, number, number][] {
  const golden = Math.PI * (3 - Math.sqrt(5));
  return Array.from({ length: count }, (_, i) => {
    const y = 1 - (2 * (i + 0.5)) / count;
    const r = Math.sqrt(1 - y * y);
    return [r * Math.sin(golden * i), y, r * Math.cos(golden * i)];
  });
}

function fineCell(point: readonly [number, number, number]): number {
  const lat = (Math.asin(Math.max(-1, Math.min(1, point[1]))) * 180) / Math.PI;
  const lon = (Math.atan2(point[0], point[2]) * 180) / Math.PI;
  const fineWidth = WIDTH * SUPER;
  const x = Math.min(fineWidth - 1, Math.floor((lon / 360 + 0.5) * fineWidth));
  const y = Math.min(HEIGHT * SUPER - 1, Math.floor((0.5 - lat / 180) * HEIGHT * SUPER));
  return y * fineWidth + x;
}

// The 16-bit triple nearest the unit sphere among the roundings of each coordinate up or down.
function quantise(point: readonly [number, number, number]): [number, number, number] {
  const scaled = point.map((c) => c * 32767);
  let best: [number, number, number] = [0, 0, 0];
  let bestError = Infinity;
  for (let mask = 0; mask < 8; mask++) {
    const candidate = scaled.map((c, axis) => ((mask >> axis) & 1 ? Math.ceil(c) : Math.floor(c))) as [number, number, number];
    const error = Math.abs(Math.hypot(...candidate) / 32767 - 1) + 1e-9 * Math.hypot(...candidate.map((c, axis) => c - scaled[axis]!));
    if (error < bestError) {
      bestError = error;
      best = candidate;
    }
  }
  return best;
}

function landCloud(fine: Float32Array): Buffer {
  const onLand = (count: number) => fibonacciSphere(count).filter((point) => fine[fineCell(point)]! > 0);
  let low = LAND_POINTS;
  let high = LAND_POINTS * 6;
  while (low < high) {
    const middle = Math.floor((low + high) / 2);
    if (onLand(middle).length >= LAND_POINTS) high = middle;
    else low = middle + 1;
  }
  const random = splitMix(0x6f7274617661n);
  const points = onLand(low);
  // Fisher-Yates: the file's order is random, so that any leading run is an even sample of all land.
  for (let i = points.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [points[i], points[j]] = [points[j]!, points[i]!];
  }
  points.length = LAND_POINTS;
  const byCoast = points.map((point, index) => ({ index, distance: fine[fineCell(point)]! }));
  byCoast.sort((a, b) => a.distance - b.distance || a.index - b.index);
  const buffer = Buffer.alloc(12 + 6 * LAND_POINTS + Math.ceil(LAND_POINTS / 8));
  buffer.write('OVGP', 0, 'ascii');
  buffer.writeUInt16LE(1, 4);
  buffer.writeUInt32LE(LAND_POINTS, 8);
  points.forEach((point, i) => quantise(point).forEach((value, axis) => buffer.writeInt16LE(value, 12 + 6 * i + 2 * axis)));
  const flags = 12 + 6 * LAND_POINTS;
  for (const { index } of byCoast.slice(0, COAST_POINTS)) buffer[flags + (index >> 3)]! |= 1 << (index & 7);
  return buffer;
}

function borders(): Buffer {
  const countries = atlas('countries-50m.json');
  // Only the lines between two countries: coastlines come from the texture.
  const lines: [number, number][][] = mesh(countries, countries.objects.countries, (a: unknown, b: unknown) => a !== b).coordinates;
  const polylines = lines
    .map((line) => {
      const points: [number, number][] = [];
      for (const [lon, lat] of line) {
        const point: [number, number] = [Math.round((lon! / 180) * 32767), Math.round((lat! / 90) * 32767)];
        const last = points[points.length - 1];
        if (!last || last[0] !== point[0] || last[1] !== point[1]) points.push(point);
      }
      return points;
    })
    .filter((points) => points.length >= 2 && points.length <= 0xffff);
  const size = 12 + polylines.reduce((sum, points) => sum + 2 + 4 * points.length, 0);
  const buffer = Buffer.alloc(size);
  buffer.write('OVBD', 0, 'ascii');
  buffer.writeUInt8(1, 4);
  buffer.writeUInt32LE(polylines.length, 8);
  let offset = 12;
  for (const points of polylines) {
    offset = buffer.writeUInt16LE(points.length, offset);
    for (const [lon, lat] of points) offset = buffer.writeInt16LE(lat, buffer.writeInt16LE(lon, offset));
  }
  return buffer;
}

function coarseMask(texture: Uint8Array): string {
  const bytes = new Uint8Array(2025);
  for (let row = 0; row < 90; row++) {
    for (let column = 0; column < 180; column++) {
      const lat = 89 - 2 * row;
      const lon = -179 + 2 * column;
      const x = Math.floor((lon / 360 + 0.5) * WIDTH);
      const y = Math.floor((0.5 - lat / 180) * HEIGHT);
      const bit = row * 180 + column;
      if (texture[y * WIDTH + x]! >= 128) bytes[bit >> 3]! |= 1 << (bit & 7);
    }
  }
  return Buffer.from(bytes).toString('base64');
}

function timeZones(): string {
  const version = /^# version (\S+)/m.exec(readFileSync('/usr/share/zoneinfo/tzdata.zi', 'utf8'))?.[1] ?? 'unknown';
  const rows = zoneRows().map(
    ({ zone, country, latitude, longitude }) => `${zone} ${country} ${Number(latitude.toFixed(4))} ${Number(longitude.toFixed(4))}`,
  );
  return [
    `// Written by tools/globe-data/generate.ts from the IANA zone table (release ${version}): zone, country,`,
    "// latitude and longitude of the zone's principal place.",
    '',
    'export const TIME_ZONE_ROWS = `',
    ...rows,
    '`;',
    '',
  ].join('\n');
}

const land = atlas('land-50m.json');
const polygons: Ring[][] = feature(land, land.objects.land).features.flatMap(
  (f: { geometry: { type: string; coordinates: Ring[] | Ring[][] } }) =>
    f.geometry.type === 'Polygon' ? [f.geometry.coordinates as Ring[]] : (f.geometry.coordinates as Ring[][]),
);
const fine = signedDistances(
  rasteriseLand(polygons, WIDTH * SUPER, HEIGHT * SUPER),
  WIDTH * SUPER,
  HEIGHT * SUPER,
  (SATURATION + 4) * SUPER,
);
const texture = earthTexture(fine);

const files: [string, Buffer | string][] = [
  ['data/globe-land-cloud-v1.bin', landCloud(fine)],
  ['data/globe-borders-v1.bin', borders()],
  ['data/globe-earth-v1.png', encodePng(texture, WIDTH, HEIGHT, deflateSync)],
  [
    'land-mask-data.ts',
    `// Written by tools/globe-data/generate.ts from the earth texture.\nexport const LAND_MASK_BASE64 =\n  '${coarseMask(texture)}';\n`,
  ],
  ['time-zone-table.ts', timeZones()],
];
for (const [name, content] of files) {
  writeFileSync(join(globeDir, name), content);
  console.log(`${name}: ${Buffer.byteLength(content)} bytes`);
}
