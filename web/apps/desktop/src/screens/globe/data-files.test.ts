import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { normalisePosition, positionOf, unitVector } from './coordinates';
import { buildBorderMesh, readBorders, readLandCloud } from './data-files';
import { decodeMask, landMask, maskContains, roundHalfAway } from './land-mask';

function landCloudBytes(points: readonly [number, number, number][], coastIndices: readonly number[], version = 1) {
  const n = points.length;
  const bytes = new Uint8Array(12 + 6 * n + Math.ceil(n / 8));
  const data = new DataView(bytes.buffer);
  bytes.set([0x4f, 0x56, 0x47, 0x50]);
  data.setUint16(4, version, true);
  data.setUint16(6, 0xbeef, true); // reserved: never read
  data.setUint32(8, n, true);
  points.forEach((p, i) => p.forEach((v, axis) => data.setInt16(12 + 6 * i + 2 * axis, v, true)));
  for (const i of coastIndices) bytes[12 + 6 * n + (i >> 3)]! |= 1 << (i & 7);
  return bytes;
}

function bordersBytes(lines: readonly (readonly [number, number][])[]) {
  const size = 12 + lines.reduce((sum, line) => sum + 2 + 4 * line.length, 0);
  const bytes = new Uint8Array(size);
  const data = new DataView(bytes.buffer);
  bytes.set([0x4f, 0x56, 0x42, 0x44, 1]);
  data.setUint32(8, lines.length, true);
  let offset = 12;
  for (const line of lines) {
    data.setUint16(offset, line.length, true);
    offset += 2;
    for (const [lon, lat] of line) {
      data.setInt16(offset, lon, true);
      data.setInt16(offset + 2, lat, true);
      offset += 4;
    }
  }
  return bytes;
}

const withByte = (bytes: Uint8Array, at: number, value: number) => {
  const copy = bytes.slice();
  copy[at] = value;
  return copy;
};
const grown = (bytes: Uint8Array) => {
  const copy = new Uint8Array(bytes.length + 1);
  copy.set(bytes);
  return copy;
};

const NINE_POINTS = Array.from({ length: 9 }, () => [32767, 0, 0] as [number, number, number]);

describe('the land cloud reader', () => {
  const valid = landCloudBytes(NINE_POINTS, [0, 8]);
  it.each([
    ['a valid file', valid, true],
    ['fewer than 12 bytes', valid.slice(0, 11), false],
    ['one byte short', valid.slice(0, -1), false],
    ['one byte too long', grown(valid), false],
    ['a wrong magic', withByte(valid, 3, 0x51), false],
    ['version 2', landCloudBytes(NINE_POINTS, [], 2), false],
    ['a count of 0', landCloudBytes([], []), false],
  ])('%s', (_, bytes, accepted) => {
    expect(readLandCloud(bytes) !== null).toBe(accepted);
  });

  it('reads points and coast flags least significant bit first, also from a view into a larger buffer', () => {
    const outer = new Uint8Array(valid.length + 7);
    outer.set(valid, 3);
    const cloud = readLandCloud(outer.subarray(3, 3 + valid.length))!;
    expect(cloud.count).toBe(9);
    expect([...cloud.coast]).toEqual([1, 0, 0, 0, 0, 0, 0, 0, 1]);
    expect([...cloud.positions.slice(0, 3)]).toEqual([1, 0, 0]);
  });
});

describe('the border reader', () => {
  const valid = bordersBytes([
    [
      [0, 0],
      [16384, 16384],
    ],
    [[100, 100]],
    [
      [32767, 0],
      [-32767, 0],
    ],
  ]);
  it.each([
    ['a valid file', valid, 2],
    ['fewer than 12 bytes', valid.slice(0, 11), null],
    ['a truncated point', valid.slice(0, -1), null],
    ['a truncated count', valid.slice(0, 13), null],
    ['trailing bytes', grown(valid), null],
    ['a wrong magic', withByte(valid, 0, 0x41), null],
    ['version 2', withByte(valid, 4, 2), null],
  ])('%s', (_, bytes, lines) => {
    expect(readBorders(bytes)?.length ?? null).toBe(lines);
  });

  it('drops a one-point line, and ±32767 in longitude meet at the antimeridian', () => {
    const [first, seam] = readBorders(valid)!;
    expect(first![0]).toEqual([0, 0, 1]);
    expect(seam![0]![0]).toBeCloseTo(seam![1]![0], 12);
    expect(seam![0]![2]).toBeCloseTo(-1, 12);
  });
});

describe('the border mesh', () => {
  it('gives two vertices a point of 10 floats and two triangles a segment', () => {
    const a = [1, 0, 0] as const;
    const b = [0, 1, 0] as const;
    const c = [0, 0, 1] as const;
    const mesh = buildBorderMesh([
      [a, b, c],
      [b, c],
    ]);
    expect(mesh.vertices.length).toBe(5 * 2 * 10);
    expect([...mesh.vertices.slice(0, 20)]).toEqual([...a, ...a, ...b, -1, ...a, ...a, ...b, 1]);
    expect([...mesh.vertices.slice(40, 50)]).toEqual([...c, ...b, ...c, -1]);
    expect([...mesh.indices]).toEqual([0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 6, 7, 8, 7, 9, 8]);
    expect(mesh.indices).toBeInstanceOf(Uint32Array);
  });
});

describe('the coordinate helpers', () => {
  it.each([
    [95, 190, 90, -170],
    [-95, -190, -90, 170],
    [10, 540, 10, 180],
    [10, -540, 10, -180],
    [0, 360, 0, 0],
  ])('normalise (%d, %d) to (%d, %d)', (lat, lon, wantLat, wantLon) => {
    expect(normalisePosition(lat, lon)).toEqual({ latitude: wantLat, longitude: wantLon });
  });

  it('puts longitude 0 on +z and 90° east on +x, and goes back to the pair', () => {
    expect(unitVector({ latitude: 0, longitude: 90 })[0]).toBeCloseTo(1, 12);
    expect(unitVector({ latitude: 0, longitude: 0 })[2]).toBeCloseTo(1, 12);
    const back = positionOf(unitVector({ latitude: 48.85, longitude: 2.35 }).map((c) => c * 3) as [number, number, number]);
    expect(back.latitude).toBeCloseTo(48.85, 9);
    expect(back.longitude).toBeCloseTo(2.35, 9);
    expect(positionOf([0, 0, 0])).toEqual({ latitude: 0, longitude: 0 });
  });
});

describe('the coarse land mask', () => {
  it.each([
    [0.5, 1],
    [-0.5, -1],
    [44.5, 45],
    [-44.5, -45],
    [1.4, 1],
  ])('rounds %d half away from zero to %d', (value, rounded) => {
    expect(roundHalfAway(value)).toBe(rounded);
  });

  it('finds latitude 0, longitude 0 in row 45 and column 90, and reads outside cells as sea', () => {
    const mask = new Uint8Array(2025);
    const bit = 45 * 180 + 90;
    mask[bit >> 3] = 1 << (bit & 7);
    expect(maskContains(mask, { latitude: 0, longitude: 0 })).toBe(true);
    expect(maskContains(mask, { latitude: 2, longitude: 0 })).toBe(false);
    expect(maskContains(new Uint8Array(10), { latitude: -89, longitude: 179 })).toBe(false);
    expect(decodeMask(btoa('short')).length).toBe(0);
    expect(decodeMask('*not base64*').length).toBe(0);
  });

  it('knows land from sea in the shipped mask', () => {
    expect(landMask.contains({ latitude: 50, longitude: 10 })).toBe(true); // Germany
    expect(landMask.contains({ latitude: 0, longitude: -30 })).toBe(false); // Atlantic
  });
});

describe('the shipped files', () => {
  const file = (name: string) => readFileSync(resolve(__dirname, 'data', name));

  it('hold 115,000 land points on the unit sphere with 11,234 coast points', () => {
    const bytes = file('globe-land-cloud-v1.bin');
    expect(bytes.length).toBe(704_387);
    const cloud = readLandCloud(bytes)!;
    expect(cloud.count).toBe(115_000);
    expect(cloud.coast.reduce((sum, flag) => sum + flag, 0)).toBe(11_234);
    let worst = 0;
    for (let i = 0; i < cloud.count; i++) {
      const p = cloud.positions.subarray(3 * i, 3 * i + 3);
      worst = Math.max(worst, Math.abs(Math.hypot(p[0]!, p[1]!, p[2]!) - 1));
    }
    expect(worst).toBeLessThanOrEqual(0.00002);
  });

  it('hold border lines of at least two points, read to the end', () => {
    const lines = readBorders(file('globe-borders-v1.bin'))!;
    expect(lines.length).toBeGreaterThan(100);
    expect(lines.every((line) => line.length >= 2)).toBe(true);
  });

  it('hold a 2048 × 1024 8-bit greyscale texture, not interlaced', () => {
    const png = file('globe-earth-v1.png');
    expect([...png.subarray(12, 16)].map((c) => String.fromCharCode(c)).join('')).toBe('IHDR');
    expect(png.readUInt32BE(16)).toBe(2048);
    expect(png.readUInt32BE(20)).toBe(1024);
    expect([png[24], png[25], png[28]]).toEqual([8, 0, 0]);
  });
});
