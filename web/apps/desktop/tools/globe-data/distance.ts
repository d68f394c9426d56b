// Signed Euclidean distances on a binary grid (Felzenszwalb and Huttenlocher's separable transform), in
// cells: positive inside the set, negative outside, about ±0.5 at the cells next to the edge. The grid wraps
// across (longitude), so it is padded on both sides with the opposite edge's cells.

const INF = 1e20;

function transform1d(f: Float64Array, n: number, d: Float64Array, v: Int32Array, z: Float64Array) {
  let k = 0;
  v[0] = 0;
  z[0] = -INF;
  z[1] = INF;
  for (let q = 1; q < n; q++) {
    let s = (f[q]! + q * q - (f[v[k]!]! + v[k]! * v[k]!)) / (2 * q - 2 * v[k]!);
    while (s <= z[k]!) {
      k--;
      s = (f[q]! + q * q - (f[v[k]!]! + v[k]! * v[k]!)) / (2 * q - 2 * v[k]!);
    }
    k++;
    v[k] = q;
    z[k] = s;
    z[k + 1] = INF;
  }
  k = 0;
  for (let q = 0; q < n; q++) {
    while (z[k + 1]! < q) k++;
    d[q] = (q - v[k]!) * (q - v[k]!) + f[v[k]!]!;
  }
}

// Squared distance from every cell to the nearest cell where `target(cell)` holds.
function squaredDistances(mask: Uint8Array, width: number, height: number, pad: number, target: number): Float32Array {
  const padded = width + 2 * pad;
  const grid = new Float32Array(padded * height);
  const size = Math.max(padded, height);
  const f = new Float64Array(size);
  const d = new Float64Array(size);
  const v = new Int32Array(size);
  const z = new Float64Array(size + 1);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < padded; x++) {
      const source = (x - pad + width) % width;
      grid[y * padded + x] = mask[y * width + source] === target ? 0 : INF;
    }
  }
  for (let x = 0; x < padded; x++) {
    for (let y = 0; y < height; y++) f[y] = grid[y * padded + x]!;
    transform1d(f, height, d, v, z);
    for (let y = 0; y < height; y++) grid[y * padded + x] = d[y]!;
  }
  const out = new Float32Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < padded; x++) f[x] = grid[y * padded + x]!;
    transform1d(f, padded, d, v, z);
    for (let x = 0; x < width; x++) out[y * width + x] = d[x + pad]!;
  }
  return out;
}

export function signedDistances(mask: Uint8Array, width: number, height: number, pad: number): Float32Array {
  const toSea = squaredDistances(mask, width, height, pad, 0);
  const toLand = squaredDistances(mask, width, height, pad, 1);
  const out = new Float32Array(width * height);
  for (let i = 0; i < out.length; i++) {
    out[i] = mask[i] ? Math.sqrt(toSea[i]!) - 0.5 : 0.5 - Math.sqrt(toLand[i]!);
  }
  return out;
}
