// The globe scene: camera, motion, gestures, markers and route, turned into what one frame draws. It holds
// no DOM and no timers; the view feeds it events and the clock (in seconds) and asks it for frames.

import { type Camera, frameAbove, newCamera, rotateCamera } from './camera';
import { type Position, type Vec3, positionOf, unitVector } from './coordinates';
import { type Marker, type MarkerSource, type VisibleMarker, markersOf, pickMarker, sameVisibleList, visibleMarkers } from './markers';
import { type Motion, VelocityTracker, flyTo, newMotion, releaseSpin, resetCamera, spinning, stepMotion } from './motion';
import { type QualityTier, TIER_RATE } from './quality';

export type RoutePhase = 'connecting' | 'connected';
export interface Route {
  readonly origin: Position | null;
  readonly destination: Position;
  readonly phase: RoutePhase;
}
export interface RouteState {
  readonly route: Route;
  readonly started: number;
  readonly phaseStarted: number;
}

const DEG = Math.PI / 180;
const ROTATE_THRESHOLD = 18;
const ROTATE_PER_PX = { x: 0.0052, y: 0.0047 };
const KEY_STEP_PX = 48;

const samePosition = (a: Position | null, b: Position | null) =>
  a === b || (a !== null && b !== null && a.latitude === b.latitude && a.longitude === b.longitude);

/** Where the camera looks for a route: the midpoint of its ends, or the destination without an origin or
 *  when the ends are antipodal. */
export function routeFocus(route: Route): Position {
  if (!route.origin) return route.destination;
  const a = unitVector(route.origin);
  const b = unitVector(route.destination);
  const mid: Vec3 = [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
  return Math.hypot(...mid) < 1e-9 ? route.destination : positionOf(mid);
}

/** The frame rate the live elements want beyond the motion: only in the balanced tier without reduced motion. */
export function liveRate(tier: QualityTier, reducedMotion: boolean, hasRoute: boolean, liveElements: boolean): number {
  if (tier !== 'balanced' || reducedMotion) return 0;
  return Math.min(TIER_RATE[tier], hasRoute ? 30 : liveElements ? 12 : 0);
}

interface Press {
  readonly id: number;
  readonly downX: number;
  readonly downY: number;
  readonly downAt: number;
  lastX: number;
  lastY: number;
  rotating: boolean;
}

export class GlobeScene {
  readonly camera: Camera;
  readonly motion: Motion = newMotion();
  tier: QualityTier = 'balanced';
  reducedMotion = false;
  liveElements = true;
  gesturesEnabled = false;
  focusElevation = 32 * DEG;
  width = 0;
  height = 0;
  markers: Marker[] = [];
  visible: VisibleMarker[] = [];
  routeState: RouteState | null = null;

  private selectedId: string | null = null;
  private pointers = new Set<number>();
  private press: Press | null = null;
  private ignoring = false;
  private spinAtPress = { x: 0, y: 0 };
  private wasSpinning = false;
  private readonly velocity = new VelocityTracker();
  private lastTap: { x: number; y: number; at: number } | null = null;
  private visibleDirty = true;

  constructor(
    private readonly onSelect: (id: string) => void,
    freeRotation = true,
  ) {
    this.camera = newCamera(freeRotation);
  }

  setViewport(width: number, height: number): void {
    if (width === this.width && height === this.height) return;
    this.width = width;
    this.height = height;
    this.visibleDirty = true;
  }

  setMarkers(sources: readonly MarkerSource[], selectedId: string | null, now: number): void {
    this.markers = markersOf(sources, selectedId);
    this.visibleDirty = true;
    if (selectedId === this.selectedId) return;
    this.selectedId = selectedId;
    const selected = this.markers.find((marker) => marker.selected);
    if (selected) flyTo(this.motion, this.camera, frameAbove(selected.position, this.focusElevation), now, this.reducedMotion);
  }

  /** A new route (other ends) starts anew and flies to its focus; the same ends in another phase keep their start. */
  setRoute(route: Route | null, now: number): void {
    const current = this.routeState;
    if (!route) {
      this.routeState = null;
      return;
    }
    if (current && samePosition(current.route.origin, route.origin) && samePosition(current.route.destination, route.destination)) {
      if (current.route.phase !== route.phase) this.routeState = { route, started: current.started, phaseStarted: now };
      return;
    }
    this.routeState = { route, started: now, phaseStarted: now };
    flyTo(this.motion, this.camera, frameAbove(routeFocus(route), this.focusElevation), now, this.reducedMotion);
  }

  /** Moves to `now` and answers the frame rate wanted; the visible markers are brought up to date. */
  step(now: number): number {
    const motionRate = stepMotion(this.motion, this.camera, now, TIER_RATE[this.tier], this.reducedMotion);
    this.refreshVisible();
    return Math.max(motionRate, liveRate(this.tier, this.reducedMotion, this.routeState !== null, this.liveElements));
  }

  /** Recomputes the visible markers; answers whether their list changed. */
  refreshVisible(): boolean {
    const next = visibleMarkers(this.markers, this.camera, this.width, this.height);
    const changed = this.visibleDirty || !sameVisibleList(next, this.visible);
    this.visibleDirty = false;
    this.visible = next;
    return changed;
  }

  pointerDown(id: number, x: number, y: number, now: number): void {
    if (!this.gesturesEnabled) return;
    this.pointers.add(id);
    this.motion.lastInteraction = now;
    if (this.pointers.size > 1) {
      // A second finger: no rotation, and nothing until every pointer is up.
      this.press = null;
      this.ignoring = true;
      return;
    }
    this.wasSpinning = spinning(this.motion);
    this.spinAtPress = { ...this.motion.spin };
    this.motion.spin = { x: 0, y: 0 };
    this.press = { id, downX: x, downY: y, downAt: now, lastX: x, lastY: y, rotating: false };
    this.velocity.clear();
    this.velocity.add(x, y, now);
  }

  pointerMove(id: number, x: number, y: number, now: number): void {
    const press = this.press;
    if (!press || press.id !== id || this.ignoring) return;
    this.motion.lastInteraction = now;
    this.velocity.add(x, y, now);
    if (!press.rotating && Math.hypot(x - press.downX, y - press.downY) >= ROTATE_THRESHOLD) {
      press.rotating = true;
      this.motion.flight = null;
    }
    if (press.rotating) {
      rotateCamera(this.camera, (x - press.lastX) * ROTATE_PER_PX.x, (y - press.lastY) * ROTATE_PER_PX.y);
      this.visibleDirty = true;
    }
    press.lastX = x;
    press.lastY = y;
  }

  pointerUp(id: number, x: number, y: number, now: number): void {
    this.pointers.delete(id);
    const press = this.press;
    if (this.ignoring) {
      if (this.pointers.size === 0) this.ignoring = false;
      return;
    }
    if (!press || press.id !== id) return;
    this.press = null;
    this.motion.lastInteraction = now;
    this.velocity.add(x, y, now);
    const moved = Math.hypot(x - press.downX, y - press.downY);
    if (press.rotating) {
      this.motion.spin = this.reducedMotion ? { x: 0, y: 0 } : releaseSpin(this.spinAtPress, this.velocity.velocity(now));
      return;
    }
    if (moved < 10 && now - press.downAt <= 0.5) this.tap(x, y, now);
  }

  pointerCancel(id: number): void {
    this.pointers.delete(id);
    if (this.press?.id === id) this.press = null;
    if (this.pointers.size === 0) this.ignoring = false;
  }

  /** The window lost the focus: every gesture ends and any spin stops. */
  cancelGestures(): void {
    this.pointers.clear();
    this.press = null;
    this.ignoring = false;
    this.motion.spin = { x: 0, y: 0 };
  }

  /** Arrow keys on the rotation control: a rotation as by a 48-pixel drag, without spin. */
  key(direction: 'left' | 'right' | 'up' | 'down', now: number): void {
    const sign = direction === 'right' || direction === 'up' ? 1 : -1;
    this.motion.flight = null;
    this.motion.lastInteraction = now;
    rotateCamera(this.camera, sign * KEY_STEP_PX * ROTATE_PER_PX.x, 0);
    this.visibleDirty = true;
  }

  choose(id: string): void {
    const marker = this.markers.find((candidate) => candidate.id === id);
    if (marker && (marker.availability === 'available' || marker.availability === 'degraded')) this.onSelect(id);
  }

  private tap(x: number, y: number, now: number): void {
    const previous = this.lastTap;
    if (previous && now - previous.at <= 0.3 && Math.hypot(x - previous.x, y - previous.y) <= 24) {
      this.lastTap = null;
      resetCamera(this.motion, this.camera);
      this.visibleDirty = true;
      return;
    }
    this.lastTap = { x, y, at: now };
    if (this.wasSpinning) return;
    this.refreshVisible();
    const hit = pickMarker(this.visible, x, y);
    if (hit) this.onSelect(hit.id);
  }
}
