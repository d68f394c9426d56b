// The camera's motion between frames: flights to a place, the spin a flick leaves, and how many frames a
// second the scene still wants.

import { type Camera, type Quat, IDENTITY, rotateCamera, slerp } from './camera';

export const FLIGHT_SECONDS = 0.42;
const SPIN_FLOOR = 0.02;
const SPIN_DECAY_PER_SECOND = 0.3;
const INTERACTION_TAIL = 1.5;
const MAX_STEP = 1 / 15;

export interface Motion {
  spin: { x: number; y: number };
  flight: { from: Quat; to: Quat; start: number } | null;
  lastStep: number | null;
  lastInteraction: number;
}

export function newMotion(): Motion {
  return { spin: { x: 0, y: 0 }, flight: null, lastStep: null, lastInteraction: -Infinity };
}

export const spinning = (motion: Motion) => Math.hypot(motion.spin.x, motion.spin.y) > SPIN_FLOOR;

const ease = (p: number) => 3 * p * p - 2 * p * p * p;

/** Moves the camera to `now` (seconds) and answers the frame rate the motion wants. */
export function stepMotion(motion: Motion, camera: Camera, now: number, tierRate: number, reducedMotion: boolean): number {
  const last = motion.lastStep;
  motion.lastStep = now;
  if (tierRate === 0) return 0;
  const step = last === null ? 0 : Math.min(Math.max(0, now - last), MAX_STEP);
  if (motion.flight) {
    const p = Math.min(1, (now - motion.flight.start) / FLIGHT_SECONDS);
    camera.orientation = slerp(motion.flight.from, motion.flight.to, ease(p));
    if (p >= 1) motion.flight = null;
    return tierRate;
  }
  if (!reducedMotion && spinning(motion)) {
    rotateCamera(camera, motion.spin.x * step, motion.spin.y * step);
    const decay = Math.pow(SPIN_DECAY_PER_SECOND, step);
    motion.spin.x *= decay;
    motion.spin.y *= decay;
    return tierRate;
  }
  motion.spin.x = 0;
  motion.spin.y = 0;
  return now - motion.lastInteraction <= INTERACTION_TAIL ? tierRate : 0;
}

/** Flies to an orientation; with reduced motion the camera jumps there, and null cancels a flight. */
export function flyTo(motion: Motion, camera: Camera, target: Quat | null, now: number, reducedMotion: boolean): void {
  if (target === null) {
    motion.flight = null;
    return;
  }
  camera.pitch = 0;
  if (reducedMotion) {
    motion.flight = null;
    camera.orientation = target;
    return;
  }
  motion.flight = { from: camera.orientation, to: target, start: now };
}

export function resetCamera(motion: Motion, camera: Camera): void {
  camera.orientation = IDENTITY;
  camera.pitch = 0;
  camera.zoom = 1;
  motion.spin = { x: 0, y: 0 };
  motion.flight = null;
}

/** The release velocity in pixels a second from the positions of the last 0.1 s. */
export class VelocityTracker {
  private samples: { x: number; y: number; first: number; last: number }[] = [];

  add(x: number, y: number, now: number): void {
    const newest = this.samples[this.samples.length - 1];
    if (newest && newest.x === x && newest.y === y) newest.last = now;
    else this.samples.push({ x, y, first: now, last: now });
    while (this.samples.length > 1 && this.samples[0]!.last < now - 0.1) this.samples.shift();
  }

  velocity(now: number): { x: number; y: number } {
    const oldest = this.samples[0];
    const newest = this.samples[this.samples.length - 1];
    if (!oldest || !newest) return { x: 0, y: 0 };
    const span = newest.first - oldest.last;
    const age = now - newest.first;
    if (span <= 0 || age >= 0.15) return { x: 0, y: 0 };
    const scale = Math.min(1, 1.5 - age / 0.1);
    return { x: ((newest.x - oldest.x) / span) * scale, y: ((newest.y - oldest.y) / span) * scale };
  }

  clear(): void {
    this.samples = [];
  }
}

const clamp = (value: number, limit: number) => Math.max(-limit, Math.min(limit, value));

export function releaseSpin(previous: { x: number; y: number }, velocity: { x: number; y: number }): { x: number; y: number } {
  if (velocity.x === 0 && velocity.y === 0) return { x: 0, y: 0 };
  return { x: clamp(0.55 * previous.x + velocity.x * 0.006, 4.5), y: clamp(0.55 * previous.y + velocity.y * 0.006 * 0.85, 3) };
}
