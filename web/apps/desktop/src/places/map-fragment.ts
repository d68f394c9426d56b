// Where the world map sits behind a card so that a place shows at 62 % across and 54 % down of it.

import type { PlacePosition } from './places';

export type MapPlacement = { readonly size: number; readonly shiftX: number; readonly shiftY: number };

const MAX_LATITUDE = 85.05;
const ANCHOR_X = 0.62;
const ANCHOR_Y = 0.54;

/** The map's size in pixels, and its shift from the box's 62 % / 54 % point (what a CSS position does there). */
export function mapPlacement(position: PlacePosition, countryCode: string | null): MapPlacement {
  // A country-level place is zoomed out; the United States are wide enough to want less zoom than a city.
  const size = !position.precise ? 900 : (countryCode ?? '').toUpperCase() === 'US' ? 1404 : 1836;
  const phi = (Math.max(-MAX_LATITUDE, Math.min(MAX_LATITUDE, position.latitude)) * Math.PI) / 180;
  const x = (position.longitude + 180) / 360;
  const y = (1 - Math.asinh(Math.tan(phi)) / Math.PI) / 2;
  return { size, shiftX: (ANCHOR_X - x) * size, shiftY: (ANCHOR_Y - y) * size };
}

const PULSE_SECONDS = 2.8;

/** Cards side by side pulse out of step: the phase comes from the id's hash. */
export function pulseDelay(id: string): number {
  let hash = 0;
  for (const character of id) hash = (Math.imul(hash, 31) + character.codePointAt(0)!) >>> 0;
  return -((hash % 1000) / 1000) * PULSE_SECONDS;
}
