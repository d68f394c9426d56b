// The connection arc: points along the great circle lifted off the surface, and the dots the renderer
// draws for one frame (8 floats a dot: position, size (negative for a ring), colour).

import { type Vec3, unitVector } from './coordinates';
import type { Rgba } from './palette';
import type { RouteState } from './scene';

export function arcAngle(a: Vec3, b: Vec3): number {
  return Math.acos(Math.max(-1, Math.min(1, a[0] * b[0] + a[1] * b[1] + a[2] * b[2])));
}

export function arcPoint(a: Vec3, b: Vec3, t: number): Vec3 {
  const angle = arcAngle(a, b);
  let p: Vec3;
  if (angle < 0.0001) p = [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
  else {
    const sa = Math.sin((1 - t) * angle) / Math.sin(angle);
    const sb = Math.sin(t * angle) / Math.sin(angle);
    p = [a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb, a[2] * sa + b[2] * sb];
  }
  const length = Math.hypot(...p) || 1;
  const lift = 1.04 + (0.2 + (0.12 * angle) / Math.PI) * Math.sin(Math.PI * t);
  return [(p[0] / length) * lift, (p[1] / length) * lift, (p[2] / length) * lift];
}

const easeOut = (x: number) => 1 - Math.pow(1 - Math.min(1, Math.max(0, x)), 3);

export function routeDots(state: RouteState, now: number, animate: boolean, path: Rgba, pulse: Rgba): Float32Array {
  const out: number[] = [];
  const dot = (p: Vec3, size: number, colour: Rgba, alpha: number) => {
    if (alpha <= 0.002) return;
    out.push(p[0], p[1], p[2], size, colour[0], colour[1], colour[2], alpha * colour[3]);
  };
  const { route } = state;
  const connected = route.phase === 'connected';
  const destination = unitVector(route.destination);
  const lifted = (v: Vec3): Vec3 => [v[0] * 1.04, v[1] * 1.04, v[2] * 1.04];
  const elapsed = now - state.started;
  if (route.origin) {
    const origin = unitVector(route.origin);
    const revealed = connected || !animate ? 1 : easeOut(elapsed / 1.1);
    for (let i = 0; i < 360; i++) {
      const t = i / 359;
      if (t > revealed) break;
      const k = Math.min(1, 3 * Math.sin(Math.PI * t) + 0.35);
      const p = arcPoint(origin, destination, t);
      if (i % 2 === 0) dot(p, 8 * k, path, 0.1 * k);
      dot(p, 2 * k, path, (connected ? 0.78 : 0.5) * k);
    }
    const period = connected ? 2.6 : 0.95;
    const travel = connected ? 1.6 : 0.85;
    if (animate) {
      for (let start = Math.floor((elapsed - travel) / period) * period; start <= elapsed; start += period) {
        if (start < 0) continue;
        const p = (elapsed - start) / travel;
        if (p < 0 || p > 1) continue;
        const fade = Math.min(1, p / 0.12, (1 - p) / 0.12);
        for (let j = 0; j < 28; j++) {
          const q = p - (0.26 * j) / 28;
          if (q < 0 || q > revealed) continue;
          dot(arcPoint(origin, destination, q), 2 + 3.5 * (1 - j / 29), pulse, fade * Math.pow(1 - j / 29, 2) * 0.9);
        }
        if (p <= revealed) {
          const head = arcPoint(origin, destination, p);
          dot(head, 20, path, 0.38 * fade);
          dot(head, 6.5, pulse, fade);
        }
      }
    }
    const o = lifted(origin);
    dot(o, 22, path, 0.3);
    dot(o, 8, pulse, 0.95);
    if (animate) {
      const x = (elapsed % 3.2) / 3.2;
      dot(o, -(8 + 18 * easeOut(x)), path, (1 - x) * 0.45);
    }
  }
  const d = lifted(destination);
  dot(d, connected ? 22 : 18, path, connected ? 0.34 : 0.22);
  if (animate) {
    const hasOrigin = route.origin !== null;
    const every = hasOrigin ? (connected ? 2.6 : 0.95) : connected ? 2.8 : 1.1;
    const firstArrival = hasOrigin ? (connected ? 1.6 : 0.85) : 0;
    const since = elapsed - firstArrival;
    if (since >= 0) {
      for (let start = Math.max(0, Math.floor((since - 1.05) / every)) * every; start <= since; start += every) {
        const x = (since - start) / 1.05;
        if (x < 0 || x > 1) continue;
        dot(d, -(8 + 30 * easeOut(x)), path, Math.pow(1 - x, 1.6) * 0.85);
      }
    }
  }
  return new Float32Array(out);
}
