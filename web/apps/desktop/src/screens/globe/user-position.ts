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

/** The table's rows by zone name. */
export function timeZoneRows(rows: string = TIME_ZONE_ROWS): Map<string, Position> {
  const table = new Map<string, Position>();
  for (const line of rows.split('\n')) {
    const [zone, , lat, lon] = line.split(' ');
    if (zone && lat !== undefined && lon !== undefined) table.set(zone, { latitude: Number(lat), longitude: Number(lon) });
  }
  return table;
}

export function systemTimeZone(): string | null {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || null;
  } catch {
    return null;
  }
}

/**
 * The zone's row: by its name, else by the platform's canonical name for it, else the row whose zone the platform
 * names so (the table may hold a newer name than the platform, as "Europe/Kyiv" for "Europe/Kiev"). Asking the
 * platform costs a formatter a zone, a tenth of a millisecond or more, so only the rows of the zone's own region are
 * asked about: a zone is renamed within its region, and an old name across regions ("US/Eastern") is canonical to a
 * region's own name, which the table holds.
 */
export function userPosition(
  zone: string | null = systemTimeZone(),
  table: ReadonlyMap<string, Position> = timeZoneRows(),
  canonical: Canonical = platformCanonical,
): Position | null {
  if (!zone) return null;
  const direct = table.get(zone);
  if (direct) return direct;
  const name = canonical(zone);
  const named = name ? table.get(name) : undefined;
  if (named) return named;
  const regions = [zone, name ?? ''].filter((one) => one.includes('/')).map((one) => one.slice(0, one.indexOf('/') + 1));
  for (const [row, position] of table) {
    if (!regions.some((region) => row.startsWith(region))) continue;
    const rowName = canonical(row);
    if (rowName !== null && (rowName === zone || rowName === name)) return position;
  }
  return null;
}
