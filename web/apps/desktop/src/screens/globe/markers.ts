// Which location markers the globe shows, in which order, and which one a tap hits.

import { type Camera, project } from './camera';
import { type Position, type Vec3, normalisePosition, unitVector } from './coordinates';

export type MarkerAvailability = 'available' | 'degraded' | 'maintenance' | 'unavailable';

export interface MarkerSource {
  readonly id: string;
  readonly name: string;
  readonly latitude: number;
  readonly longitude: number;
  readonly availability: string;
  readonly recommended: boolean;
}

export interface Marker {
  readonly id: string;
  readonly name: string;
  readonly position: Position;
  readonly unit: Vec3;
  readonly availability: MarkerAvailability;
  readonly recommended: boolean;
  readonly selected: boolean;
}

export interface VisibleMarker extends Marker {
  readonly x: number;
  readonly y: number;
  readonly depth: number;
}

const AVAILABILITIES: readonly string[] = ['available', 'degraded', 'maintenance', 'unavailable'];
const PRIORITY: Readonly<Record<MarkerAvailability, number>> = { available: 30, degraded: 20, maintenance: 10, unavailable: 0 };

export function markersOf(sources: readonly MarkerSource[], selectedId: string | null): Marker[] {
  return sources.map((source) => {
    const position = normalisePosition(source.latitude, source.longitude);
    return {
      id: source.id,
      name: source.name,
      position,
      unit: unitVector(position),
      availability: (AVAILABILITIES.includes(source.availability) ? source.availability : 'unavailable') as MarkerAvailability,
      recommended: source.recommended,
      selected: source.id === selectedId,
    };
  });
}

export const canChoose = (marker: Pick<Marker, 'availability'>) =>
  marker.availability === 'available' || marker.availability === 'degraded';

export const markerPriority = (marker: Pick<Marker, 'availability' | 'recommended'>) =>
  PRIORITY[marker.availability] + (marker.recommended ? 1 : 0);

const MARGIN = 24;
const SPACING = 22;
const MAX_VISIBLE = 80;

export function visibleMarkers(markers: readonly Marker[], camera: Camera, width: number, height: number): VisibleMarker[] {
  const candidates: VisibleMarker[] = [];
  for (const marker of markers) {
    const p = project(camera, marker.unit, width, height);
    if (!p) continue;
    if (p.x < -MARGIN || p.y < -MARGIN || p.x > width + MARGIN || p.y > height + MARGIN) continue;
    candidates.push({ ...marker, ...p });
  }
  candidates.sort(
    (a, b) =>
      Number(b.selected) - Number(a.selected) ||
      markerPriority(b) - markerPriority(a) ||
      a.depth - b.depth ||
      (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
  const kept: VisibleMarker[] = [];
  for (const marker of candidates) {
    if (kept.length >= MAX_VISIBLE) break;
    if (kept.every((other) => Math.hypot(other.x - marker.x, other.y - marker.y) >= SPACING)) kept.push(marker);
  }
  return kept;
}

/** The marker a tap at (x, y) chooses: the nearest within reach among those that can be chosen, so a tap
 *  on a marker in maintenance or unavailable never picks it (nor a choosable one behind it). */
export function pickMarker(visible: readonly VisibleMarker[], x: number, y: number): VisibleMarker | null {
  let best: VisibleMarker | null = null;
  let bestDistance = Infinity;
  for (const marker of visible) {
    if (!canChoose(marker)) continue;
    const distance = Math.hypot(marker.x - x, marker.y - y);
    if (distance > (marker.selected ? 32 : 25)) continue;
    if (distance < bestDistance || (distance === bestDistance && best !== null && marker.depth < best.depth)) {
      best = marker;
      bestDistance = distance;
    }
  }
  return best;
}

export function sameVisibleList(a: readonly VisibleMarker[], b: readonly VisibleMarker[]): boolean {
  return a.length === b.length && a.every((marker, i) => marker.id === b[i]!.id && marker.x === b[i]!.x && marker.y === b[i]!.y);
}
