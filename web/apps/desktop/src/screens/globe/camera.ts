// Camera orientation and the projection the scene and the renderer share.

import { type Position, type Vec3, normalisePosition } from './coordinates';

export type Quat = readonly [number, number, number, number]; // x, y, z, w

export const FIELD_OF_VIEW_DEG = 31;
export const CAMERA_DISTANCE = 4.2;
export const MARKER_RADIUS = 1.04;
export const MAX_PITCH = (70 * Math.PI) / 180;
const DEG = Math.PI / 180;

export const IDENTITY: Quat = [0, 0, 0, 1];

export function axisAngle(axis: Vec3, angle: number): Quat {
  const s = Math.sin(angle / 2);
  return [axis[0] * s, axis[1] * s, axis[2] * s, Math.cos(angle / 2)];
}

export function multiply(a: Quat, b: Quat): Quat {
  return [
    a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
    a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
    a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
    a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2],
  ];
}

export function normalise(q: Quat): Quat {
  const length = Math.hypot(q[0], q[1], q[2], q[3]) || 1;
  return [q[0] / length, q[1] / length, q[2] / length, q[3] / length];
}

export function rotate(q: Quat, v: Vec3): Vec3 {
  const [x, y, z, w] = q;
  const tx = 2 * (y * v[2] - z * v[1]);
  const ty = 2 * (z * v[0] - x * v[2]);
  const tz = 2 * (x * v[1] - y * v[0]);
  return [v[0] + w * tx + (y * tz - z * ty), v[1] + w * ty + (z * tx - x * tz), v[2] + w * tz + (x * ty - y * tx)];
}

export function slerp(a: Quat, b: Quat, t: number): Quat {
  let dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  let target = b;
  if (dot < 0) {
    dot = -dot;
    target = [-b[0], -b[1], -b[2], -b[3]];
  }
  if (dot > 0.9995) return normalise(a.map((c, i) => c + (target[i]! - c) * t) as unknown as Quat);
  const theta = Math.acos(dot);
  const sa = Math.sin((1 - t) * theta) / Math.sin(theta);
  const sb = Math.sin(t * theta) / Math.sin(theta);
  return [a[0] * sa + target[0] * sb, a[1] * sa + target[1] * sb, a[2] * sa + target[2] * sb, a[3] * sa + target[3] * sb];
}

/** The orientation that carries a position to (0, sin e, cos e) with east to +x: e = 0 faces it. */
export function frameAbove(position: Position, elevationRad: number): Quat {
  const { latitude, longitude } = normalisePosition(position.latitude, position.longitude);
  return normalise(multiply(axisAngle([1, 0, 0], latitude * DEG - elevationRad), axisAngle([0, 1, 0], -longitude * DEG)));
}

export interface Camera {
  orientation: Quat;
  pitch: number;
  zoom: number;
  freeRotation: boolean;
}

export function newCamera(freeRotation: boolean): Camera {
  return { orientation: IDENTITY, pitch: 0, zoom: 1, freeRotation };
}

function wrapAngle(angle: number): number {
  let a = angle % (2 * Math.PI);
  if (a <= -Math.PI) a += 2 * Math.PI;
  else if (a > Math.PI) a -= 2 * Math.PI;
  return a;
}

/** Yaw about the world's vertical, pitch about the horizontal: new = yaw · pitch · old. */
export function rotateCamera(camera: Camera, yaw: number, pitch: number): void {
  let dp = pitch;
  if (camera.freeRotation) camera.pitch = wrapAngle(camera.pitch + dp);
  else {
    const next = Math.max(-MAX_PITCH, Math.min(MAX_PITCH, camera.pitch + dp));
    dp = next - camera.pitch;
    camera.pitch = next;
  }
  camera.orientation = normalise(multiply(axisAngle([0, 1, 0], yaw), multiply(axisAngle([1, 0, 0], dp), camera.orientation)));
}

export type Projected = { readonly x: number; readonly y: number; readonly depth: number };

/** A point of the unit sphere lifted to `radius`, on screen; null behind the horizon. */
export function project(camera: Camera, unit: Vec3, width: number, height: number, radius = MARKER_RADIUS): Projected | null {
  const v = rotate(camera.orientation, unit);
  if (v[2] * CAMERA_DISTANCE <= camera.zoom) return null;
  const f = 1 / Math.tan((FIELD_OF_VIEW_DEG * DEG) / 2);
  const aspect = width / height;
  const scale = radius * camera.zoom;
  const w = CAMERA_DISTANCE - v[2] * scale;
  const px = ((f / aspect) * v[0] * scale) / w;
  const py = (f * v[1] * scale) / w;
  return { x: ((px + 1) * width) / 2, y: ((1 - py) * height) / 2, depth: w };
}
