// The two star fields: fixed, so the sky never shifts between renders or windows. Positions are
// fractions of the box.

export interface Star {
  readonly x: number;
  readonly y: number;
  readonly radius: number;
  readonly opacity: number;
}

const fraction = (value: number) => value - Math.floor(value);

export function deepSpaceStars(): Star[] {
  return Array.from({ length: 72 }, (_, i) => ({
    x: ((73 * i + 19) % 997) / 997,
    y: ((151 * i + 43) % 991) / 991,
    radius: ((1 + (i % 3)) * 0.55) / 2,
    opacity: 0.16 + (i % 4) * 0.06,
  }));
}

export function spaceBackdropStars(): Star[] {
  return Array.from({ length: 112 }, (_, i) => {
    const t = i + 1;
    return {
      x: fraction(0.754877666 * t),
      y: fraction(0.569840296 * t + 0.173),
      radius: 0.45 + 0.85 * fraction(0.438579 * t),
      opacity: 0.28 + 0.62 * fraction(0.318309 * t),
    };
  });
}
