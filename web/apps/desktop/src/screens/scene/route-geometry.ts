// The route pictures draw in a 300 x 170 box; positions laid over the drawing are percentages of it.
export const BOX = { width: 300, height: 170 } as const;

export interface Point {
  readonly x: number;
  readonly y: number;
}

export const CHAIN_POINTS: readonly Point[] = [
  { x: 46, y: 118 },
  { x: 150, y: 118 },
  { x: 254, y: 118 },
];

export const percentOf = (point: Point) => ({ left: `${(point.x / BOX.width) * 100}%`, top: `${(point.y / BOX.height) * 100}%` });

/** Where column or slot i of n stands across the box. */
export const spreadX = (index: number, count: number) => Math.round((BOX.width * (index + 1)) / (count + 1));

/** A column's height: a stub for nothing, else on a log scale against the largest value (at least 1). */
export function levelHeight(value: number, largest: number): number {
  if (!(value > 0)) return 6;
  return Math.round(12 + (50 * Math.log10(1 + value)) / Math.log10(1 + Math.max(1, largest)));
}

/** The start offsets of n packets spread evenly over one loop of the given length, in seconds. */
export function packetDelays(count: number, durationS: number): string[] {
  return Array.from({ length: count }, (_, index) => `${(-(durationS / count) * index).toFixed(2)}s`);
}

/** The curve from the person above to a slot below, with its control points 46 below and 54 above. */
export function bayCurve(from: Point, to: Point): string {
  return `M${from.x} ${from.y} C${from.x} ${from.y + 46} ${to.x} ${to.y - 54} ${to.x} ${to.y}`;
}

/** A gentle curve between two points, bowed across their middle. */
export function softCurve(from: Point, to: Point): string {
  const midX = (from.x + to.x) / 2;
  return `M${from.x} ${from.y} C${midX} ${from.y} ${midX} ${to.y} ${to.x} ${to.y}`;
}

export const linePath = (points: readonly Point[]) =>
  points.map((point, index) => `${index === 0 ? 'M' : 'L'}${point.x} ${point.y}`).join(' ');
