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

/** The start offsets of n packets spread evenly over one loop of the given length, in seconds. */
export function packetDelays(count: number, durationS: number): string[] {
  return Array.from({ length: count }, (_, index) => `${(-(durationS / count) * index).toFixed(2)}s`);
}

/** A gentle curve between two points, bowed across their middle. */
export function softCurve(from: Point, to: Point): string {
  const midX = (from.x + to.x) / 2;
  return `M${from.x} ${from.y} C${midX} ${from.y} ${midX} ${to.y} ${to.x} ${to.y}`;
}

export const linePath = (points: readonly Point[]) =>
  points.map((point, index) => `${index === 0 ? 'M' : 'L'}${point.x} ${point.y}`).join(' ');
