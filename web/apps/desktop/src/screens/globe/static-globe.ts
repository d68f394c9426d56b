// The flat picture that stands in for the live globe where WebGL2 cannot run: a shaded disc, land dots from
// the coarse mask and the route as a line.

import { type Quat, rotate } from './camera';
import { type Vec3, positionOf, unitVector } from './coordinates';
import { landMask } from './land-mask';
import type { GlobePalette, Rgba } from './palette';
import { arcPoint } from './route-arc';
import type { Route } from './scene';

const css = (c: Rgba, alphaFactor = 1) =>
  `rgba(${Math.round(c[0] * 255)}, ${Math.round(c[1] * 255)}, ${Math.round(c[2] * 255)}, ${c[3] * alphaFactor})`;

let landDots: Vec3[] | null = null;

/** 9,000 points spread evenly by the golden-angle spiral, kept where the coarse mask says land. */
export function staticLandDots(): Vec3[] {
  if (landDots) return landDots;
  const golden = Math.PI * (3 - Math.sqrt(5));
  const dots: Vec3[] = [];
  for (let i = 0; i < 9000; i++) {
    const y = 1 - (2 * (i + 0.5)) / 9000;
    const r = Math.sqrt(1 - y * y);
    const v: Vec3 = [r * Math.sin(golden * i), y, r * Math.cos(golden * i)];
    if (landMask.contains(positionOf(v))) dots.push(v);
  }
  landDots = dots;
  return dots;
}

export interface StaticCamera {
  readonly orientation: Quat;
}

/** Where a unit-sphere point lands in the flat picture (orthographic), and its depth toward the viewer. */
export function staticProjection(width: number, height: number, camera: StaticCamera, v: Vec3, radius = 1) {
  const side = 0.94 * Math.min(width, height);
  const r = rotate(camera.orientation, v);
  return { x: width / 2 + r[0] * radius * 0.47 * side, y: height / 2 - r[1] * radius * 0.47 * side, z: r[2] };
}

export function drawStaticGlobe(
  context: CanvasRenderingContext2D,
  width: number,
  height: number,
  pixelRatio: number,
  palette: GlobePalette,
  camera: StaticCamera,
  route: Route | null,
): void {
  const ratio = Math.max(0.5, pixelRatio);
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.clearRect(0, 0, width, height);
  const side = 0.94 * Math.min(width, height);
  const cx = width / 2;
  const cy = height / 2;
  const gradient = context.createRadialGradient(cx - 0.7 * (side / 2), cy - 0.7 * (side / 2), 8, cx, cy, 0.62 * side);
  gradient.addColorStop(0, css(palette.sphere, 0.78));
  gradient.addColorStop(1, css(palette.sphere));
  context.save();
  context.shadowColor = css(palette.atmosphere, 0.34);
  context.shadowBlur = 18 / ratio;
  context.beginPath();
  context.arc(cx, cy, side / 2, 0, 2 * Math.PI);
  context.fillStyle = gradient;
  context.fill();
  context.restore();
  context.lineWidth = 3;
  context.strokeStyle = css(palette.atmosphere, 0.72);
  context.stroke();

  for (const dot of staticLandDots()) {
    const p = staticProjection(width, height, camera, dot);
    if (p.z <= 0.08) continue;
    context.fillStyle = css(palette.land, p.z);
    context.beginPath();
    context.arc(p.x, p.y, 0.72 + 0.28 * p.z, 0, 2 * Math.PI);
    context.fill();
  }

  if (!route || !palette.route || !palette.routePulse) return;
  const destination = unitVector(route.destination);
  if (route.origin) {
    const origin = unitVector(route.origin);
    context.lineWidth = 2;
    context.lineCap = 'round';
    context.strokeStyle = css(palette.route, 0.85);
    context.beginPath();
    let drawing = false;
    for (let i = 0; i < 65; i++) {
      const point = arcPoint(origin, destination, i / 64);
      const length = Math.hypot(...point);
      const p = staticProjection(width, height, camera, [point[0] / length, point[1] / length, point[2] / length], length);
      // Behind the globe: the line breaks there.
      if (p.z < 0) {
        drawing = false;
        continue;
      }
      if (drawing) context.lineTo(p.x, p.y);
      else context.moveTo(p.x, p.y);
      drawing = true;
    }
    context.stroke();
    const o = staticProjection(width, height, camera, origin, 1.04);
    if (o.z > 0) {
      context.fillStyle = css(palette.routePulse);
      context.beginPath();
      context.arc(o.x, o.y, 1.75, 0, 2 * Math.PI);
      context.fill();
    }
  }
  const d = staticProjection(width, height, camera, destination, 1.04);
  if (d.z > 0) {
    context.lineWidth = 2;
    context.strokeStyle = css(palette.route, 0.7);
    context.beginPath();
    context.arc(d.x, d.y, 7, 0, 2 * Math.PI);
    context.stroke();
  }
}
