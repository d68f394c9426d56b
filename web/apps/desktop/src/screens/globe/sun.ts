// The sub-solar point from the wall clock, by the usual low-precision formulas (declination and the
// equation of time); good to a degree, which is all the lighting needs.

import type { Position } from './coordinates';

const DEG = Math.PI / 180;

export function subSolarPoint(now: Date): Position {
  const yearStart = Date.UTC(now.getUTCFullYear(), 0, 1);
  const d = (now.getTime() - yearStart) / 86_400_000;
  const declination = -23.44 * Math.cos((360 / 365) * (d + 10) * DEG);
  const b = (360 / 365) * (d - 81) * DEG;
  const equationOfTime = 9.87 * Math.sin(2 * b) - 7.53 * Math.cos(b) - 1.5 * Math.sin(b);
  const utcHours = now.getUTCHours() + now.getUTCMinutes() / 60 + now.getUTCSeconds() / 3600 + now.getUTCMilliseconds() / 3_600_000;
  let longitude = (-15 * (utcHours + equationOfTime / 60 - 12)) % 360;
  if (longitude > 180) longitude -= 360;
  else if (longitude < -180) longitude += 360;
  return { latitude: declination, longitude };
}
