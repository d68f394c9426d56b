import { describe, expect, it } from 'vitest';
import { sphereGrid, starField } from './renderer';
import { arcPoint, routeDots } from './route-arc';
import { type Position, unitVector } from './coordinates';

const white = [1, 1, 1, 1] as const;

describe('the renderer geometry', () => {
  it('builds a 42 × 64 grid of two triangles a cell, and the same 280 stars at every start', () => {
    expect(sphereGrid().length).toBe(16_128 * 3);
    const stars = starField(white);
    expect(stars.length).toBe(280 * 8);
    expect(starField(white)).toEqual(stars);
    for (let i = 0; i < 280; i++) {
      expect(Math.abs(stars[i * 8]!)).toBeLessThanOrEqual(1);
      expect(stars[i * 8 + 3]!).toBeGreaterThanOrEqual(0.55);
      expect(stars[i * 8 + 3]!).toBeLessThan(1.9);
    }
  });
});

describe('the route arc', () => {
  const berlin = { latitude: 52.5, longitude: 13.4 };
  const tokyo = { latitude: 35.7, longitude: 139.7 };
  const dots = (phase: 'connecting' | 'connected', elapsed: number, animate: boolean, origin: Position | null = berlin) =>
    routeDots({ route: { origin, destination: tokyo, phase }, started: 0, phaseStarted: 0 }, elapsed, animate, white, white).length / 8;

  it('lifts its middle off the surface and ends at the lifted ends', () => {
    const a = unitVector(berlin);
    const b = unitVector(tokyo);
    expect(Math.hypot(...arcPoint(a, b, 0))).toBeCloseTo(1.04, 9);
    expect(Math.hypot(...arcPoint(a, b, 0.5))).toBeGreaterThan(1.24);
  });

  it('shows the whole path when connected or still, and reveals it while connecting', () => {
    // 180 wide and 360 thin dots, two at the origin, one at the destination.
    expect(dots('connected', 5, false)).toBe(543);
    expect(dots('connecting', 0.1, false)).toBe(543);
    expect(dots('connecting', 0.1, true)).toBeLessThan(300);
    expect(dots('connected', 0, false, null)).toBe(1);
  });
});
