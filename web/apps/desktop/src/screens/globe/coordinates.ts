// The globe's one coordinate convention: y points to the North Pole, longitude 0 on the equator is +z and
// longitude 90° east is +x.

export type Vec3 = readonly [number, number, number];
export type Position = { readonly latitude: number; readonly longitude: number };

const DEG = Math.PI / 180;

export function normalisePosition(latitude: number, longitude: number): Position {
  let lon = longitude % 360;
  if (lon > 180) lon -= 360;
  else if (lon < -180) lon += 360;
  return { latitude: Math.min(90, Math.max(-90, latitude)), longitude: lon };
}

export function unitVector(position: Position): Vec3 {
  const { latitude, longitude } = normalisePosition(position.latitude, position.longitude);
  const lat = latitude * DEG;
  const lon = longitude * DEG;
  return [Math.cos(lat) * Math.sin(lon), Math.sin(lat), Math.cos(lat) * Math.cos(lon)];
}

export function positionOf(v: Vec3): Position {
  const length = Math.hypot(v[0], v[1], v[2]) || 1;
  const latitude = Math.asin(Math.min(1, Math.max(-1, v[1] / length))) / DEG;
  return normalisePosition(latitude, Math.atan2(v[0], v[2]) / DEG);
}
