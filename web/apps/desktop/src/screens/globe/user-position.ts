// The user's approximate position: the principal place of the system's time zone.

import type { Position } from './coordinates';
import { TIME_ZONE_ROWS } from './time-zone-table';

type Canonical = (zone: string) => string | null;

const platformCanonical: Canonical = (zone) => {
  try {
    return new Intl.DateTimeFormat('en', { timeZone: zone }).resolvedOptions().timeZone;
  } catch {
    return null;
  }
};

export function timeZoneIndex(rows: string = TIME_ZONE_ROWS, canonical: Canonical = platformCanonical): Map<string, Position> {
  const index = new Map<string, Position>();
  const parsed = rows
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [zone, , lat, lon] = line.split(' ');
      return [zone!, { latitude: Number(lat), longitude: Number(lon) }] as const;
    });
  for (const [zone, position] of parsed) index.set(zone, position);
  for (const [zone, position] of parsed) {
    const name = canonical(zone);
    if (name && name !== zone && !index.has(name)) index.set(name, position);
  }
  return index;
}

export function systemTimeZone(): string | null {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || null;
  } catch {
    return null;
  }
}

export function userPosition(
  zone: string | null = systemTimeZone(),
  index: Map<string, Position> = timeZoneIndex(),
  canonical: Canonical = platformCanonical,
): Position | null {
  if (!zone) return null;
  const direct = index.get(zone);
  if (direct) return direct;
  const name = canonical(zone);
  return (name && index.get(name)) || null;
}
