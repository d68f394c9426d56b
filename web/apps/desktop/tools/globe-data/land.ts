// Whether a point lies on a Natural Earth polygon: even-odd tests of the outer ring and its holes, unwrapped
// across the antimeridian.

import { type Ring, unwrapRing } from './rings';

function ringContains(ring: Ring, [lon, lat]: readonly [number, number]): boolean {
  // An unwrapped ring may run beyond ±180, so the longitude is tried one turn either way as well.
  return [lon, lon - 360, lon + 360].some((x) => {
    let inside = false;
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
      const [xi, yi] = ring[i]!;
      const [xj, yj] = ring[j]!;
      if (yi > lat !== yj > lat && x < ((xj - xi) * (lat - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  });
}

export const polygonContains = (polygon: readonly Ring[], point: readonly [number, number]) =>
  ringContains(unwrapRing(polygon[0]!) ?? polygon[0]!, point) &&
  !polygon.slice(1).some((hole) => ringContains(unwrapRing(hole) ?? hole, point));
