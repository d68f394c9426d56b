// What the home screen's globe shows, from the store: the located locations as markers, and the route of
// the connection being made or held.

import { allLocations, findLocation, locationLabel, type Location } from '../../store/records/location';
import { displayStatus } from '../../store/slices/connection';
import type { AppState } from '../../store/state';
import type { Position } from '../globe/coordinates';
import type { MarkerSource } from '../globe/markers';
import type { RouteTarget } from '../globe/GlobeView';

/** The location's own coordinates when both are finite and in range; else none. */
export function locationPosition(location: Location): Position | null {
  const { latitude, longitude } = location;
  if (latitude === null || longitude === null || !Number.isFinite(latitude) || !Number.isFinite(longitude)) return null;
  if (Math.abs(latitude) > 90 || Math.abs(longitude) > 180) return null;
  return { latitude, longitude };
}

export function markerSources(locations: readonly Location[], ownServers: readonly unknown[]): MarkerSource[] {
  const sources: MarkerSource[] = [];
  for (const location of allLocations(locations, ownServers)) {
    const position = locationPosition(location);
    if (!position) continue;
    const label = locationLabel(location);
    sources.push({
      id: location.id,
      name: label !== '' ? label : location.countryName,
      ...position,
      availability: location.availability,
      recommended: location.recommended,
    });
  }
  return sources;
}

export function routeTarget(state: AppState): RouteTarget | null {
  const phase = displayStatus(state.connection);
  const routePhase =
    phase === 'preparing' || phase === 'connecting' || phase === 'reconnecting' ? 'connecting' : phase === 'connected' ? 'connected' : null;
  if (!routePhase) return null;
  const find = (id: string | null) => findLocation(state.catalog.locations, state.ownServers.servers, id);
  const location = find(state.connection.locationId) ?? find(state.catalog.selectedLocationId);
  const destination = location ? locationPosition(location) : null;
  return destination ? { destination, phase: routePhase } : null;
}

export function sameRouteTarget(a: RouteTarget | null, b: RouteTarget | null): boolean {
  if (a === null || b === null) return a === b;
  return a.phase === b.phase && a.destination.latitude === b.destination.latitude && a.destination.longitude === b.destination.longitude;
}
