// The coarse land mask of the flat fallback picture: 2-degree cells, 90 rows from the north, 180 columns from
// longitude −180, one bit a cell.

import type { Position } from './coordinates';
import { LAND_MASK_BASE64 } from './land-mask-data';

const MASK_BYTES = 2025;

/** Halves away from zero, as the cell lookup asks (Math.round takes −0.5 to 0). */
export function roundHalfAway(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value));
}

export function decodeMask(base64: string): Uint8Array {
  let decoded: Uint8Array;
  try {
    decoded = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  } catch {
    return new Uint8Array(0);
  }
  return decoded.length === MASK_BYTES ? decoded : new Uint8Array(0);
}

export function maskContains(mask: Uint8Array, position: Position): boolean {
  const row = Math.min(89, Math.max(0, roundHalfAway((89 - position.latitude) / 2)));
  const column = ((roundHalfAway((position.longitude + 179) / 2) % 180) + 180) % 180;
  const bit = row * 180 + column;
  if (!Number.isFinite(bit) || bit < 0 || bit >> 3 >= mask.length) return false;
  return ((mask[bit >> 3]! >> (bit & 7)) & 1) === 1;
}

let shipped: Uint8Array | null = null;

export const landMask = {
  contains(position: Position): boolean {
    shipped ??= decodeMask(LAND_MASK_BASE64);
    return maskContains(shipped, position);
  },
};
