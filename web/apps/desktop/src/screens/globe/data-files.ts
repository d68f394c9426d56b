// Readers of the globe's data files. Each answers null for a file it refuses, and the globe then draws
// without that layer: a damaged asset must never break the home screen.

import { normalisePosition, unitVector, type Vec3 } from './coordinates';

export type LandCloud = { readonly count: number; readonly positions: Float32Array; readonly coast: Uint8Array };
export type BorderMesh = { readonly vertices: Float32Array; readonly indices: Uint32Array };
export type Earth = { readonly coast: ImageBitmap; readonly borders: BorderMesh };

function view(bytes: ArrayBuffer | ArrayBufferView): DataView {
  return bytes instanceof ArrayBuffer ? new DataView(bytes) : new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function hasMagic(data: DataView, magic: string): boolean {
  for (let i = 0; i < 4; i++) if (data.getUint8(i) !== magic.charCodeAt(i)) return false;
  return true;
}

export function readLandCloud(bytes: ArrayBuffer | ArrayBufferView): LandCloud | null {
  const data = view(bytes);
  if (data.byteLength < 12 || !hasMagic(data, 'OVGP') || data.getUint16(4, true) !== 1) return null;
  const count = data.getUint32(8, true);
  if (count === 0 || data.byteLength !== 12 + 6 * count + Math.ceil(count / 8)) return null;
  const positions = new Float32Array(3 * count);
  const coast = new Uint8Array(count);
  const flags = 12 + 6 * count;
  for (let i = 0; i < count; i++) {
    for (let axis = 0; axis < 3; axis++) positions[3 * i + axis] = data.getInt16(12 + 6 * i + 2 * axis, true) / 32767;
    coast[i] = (data.getUint8(flags + (i >> 3)) >> (i & 7)) & 1;
  }
  return { count, positions, coast };
}

export function readBorders(bytes: ArrayBuffer | ArrayBufferView): Vec3[][] | null {
  const data = view(bytes);
  if (data.byteLength < 12 || !hasMagic(data, 'OVBD') || data.getUint8(4) !== 1) return null;
  const lines = data.getUint32(8, true);
  const polylines: Vec3[][] = [];
  let offset = 12;
  for (let line = 0; line < lines; line++) {
    if (offset + 2 > data.byteLength) return null;
    const n = data.getUint16(offset, true);
    offset += 2;
    if (offset + 4 * n > data.byteLength) return null;
    const points: Vec3[] = [];
    for (let k = 0; k < n; k++, offset += 4) {
      const longitude = (data.getInt16(offset, true) / 32767) * 180;
      const latitude = (data.getInt16(offset + 2, true) / 32767) * 90;
      points.push(unitVector(normalisePosition(latitude, longitude)));
    }
    if (points.length >= 2) polylines.push(points);
  }
  return offset === data.byteLength ? polylines : null;
}

/** The ribbon of the border lines: two vertices a point (sides −1 and +1), each with its point, the
 *  previous and the next point of its line and the side; two triangles a segment. */
export function buildBorderMesh(polylines: readonly (readonly Vec3[])[]): BorderMesh {
  const pointCount = polylines.reduce((sum, line) => sum + line.length, 0);
  const segmentCount = polylines.reduce((sum, line) => sum + Math.max(0, line.length - 1), 0);
  const vertices = new Float32Array(pointCount * 2 * 10);
  const indices = new Uint32Array(segmentCount * 6);
  let vertex = 0;
  let index = 0;
  for (const line of polylines) {
    line.forEach((point, k) => {
      const previous = line[k - 1] ?? point;
      const next = line[k + 1] ?? point;
      for (const side of [-1, 1]) {
        vertices.set([...point, ...previous, ...next, side], vertex * 10);
        vertex++;
      }
      if (k + 1 < line.length) {
        const j = vertex - 2;
        indices.set([j, j + 1, j + 2, j + 1, j + 3, j + 2], index);
        index += 6;
      }
    });
  }
  return { vertices, indices };
}

async function fetchBytes(address: string): Promise<ArrayBuffer | null> {
  try {
    const response = await fetch(address);
    return response.ok ? await response.arrayBuffer() : null;
  } catch {
    return null;
  }
}

export async function fetchLandCloud(address: string): Promise<LandCloud | null> {
  const bytes = await fetchBytes(address);
  return bytes ? readLandCloud(bytes) : null;
}

export async function fetchEarth(textureAddress: string, bordersAddress: string): Promise<Earth | null> {
  try {
    const [texture, borders] = await Promise.all([fetch(textureAddress), fetchBytes(bordersAddress)]);
    if (!texture.ok || !borders) return null;
    const polylines = readBorders(borders);
    if (!polylines) return null;
    const coast = await createImageBitmap(await texture.blob(), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    return { coast, borders: buildBorderMesh(polylines) };
  } catch {
    return null;
  }
}
