// Natural Earth rings as the generators read them.

export type Ring = readonly (readonly [number, number])[];

// Shapes that cross the antimeridian are stored as halves joined by edges across the whole map. Each ring is
// unwrapped into a continuous longitude (beyond ±180); a ring that then winds once around the pole
// (Antarctica) is closed over that pole, and one that lies on the pole itself adds nothing.
export function unwrapRing(ring: Ring): Ring | null {
  const out: [number, number][] = [];
  let shift = 0;
  let latitudes = 0;
  for (let i = 0; i < ring.length; i++) {
    const [lon, lat] = ring[i]!;
    if (i > 0) {
      const previous = ring[i - 1]![0];
      if (lon - previous > 180) shift -= 360;
      else if (previous - lon > 180) shift += 360;
    }
    out.push([lon + shift, lat]);
    latitudes += lat;
  }
  if (shift === 0) return out;
  if (ring.every(([, lat]) => Math.abs(lat) > 89.9)) return null;
  const pole = latitudes < 0 ? -90 : 90;
  out.push([out[out.length - 1]![0], pole], [out[0]![0], pole], out[0]!);
  return out;
}
