// The star field: fixed, so the sky never shifts between renders or windows. Positions are fractions of the box.

export interface Star {
  readonly x: number;
  readonly y: number;
  readonly radius: number;
  readonly opacity: number;
}

export function deepSpaceStars(): Star[] {
  return Array.from({ length: 72 }, (_, i) => ({
    x: ((73 * i + 19) % 997) / 997,
    y: ((151 * i + 43) % 991) / 991,
    radius: ((1 + (i % 3)) * 0.55) / 2,
    opacity: 0.16 + (i % 4) * 0.06,
  }));
}
