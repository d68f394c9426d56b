// What the home screen's globe shows, from the store: the located locations as markers, and the route of
// the connection being made or held.

import { allLocations, findLocation, locationLabel, type Location } from '../../store/records/location';
import { displayStatus } from '../../store/slices/connection';
import type { AppState } from '../../store/state';
import { locationPosition, ownCoordinates } from '../../places/places';
import type { MarkerSource } from '../globe/markers';
import type { RouteTarget } from '../globe/GlobeView';

export function markerSources(locations: readonly Location[], ownServers: readonly unknown[]): MarkerSource[] {
  const sources: MarkerSource[] = [];
  for (const location of allLocations(locations, ownServers)) {
    const position = ownCoordinates(location);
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
  // A location without coordinates of its own is placed by its city or, failing that, its country.
  const place = location ? locationPosition(location) : null;
  return place ? { destination: { latitude: place.latitude, longitude: place.longitude }, phase: routePhase } : null;
}

function sameRouteTarget(a: RouteTarget | null, b: RouteTarget | null): boolean {
  if (a === null || b === null) return a === b;
  return a.phase === b.phase && a.destination.latitude === b.destination.latitude && a.destination.longitude === b.destination.longitude;
}

/** A `routeTarget` selector that gives the last route back while its ends and phase stay the same, so that the
 *  state's other changes (a traffic sample every second) do not render the globe again. */
export function keptRouteTarget(): (state: AppState) => RouteTarget | null {
  let last: RouteTarget | null = null;
  return (state) => {
    const next = routeTarget(state);
    if (!sameRouteTarget(last, next)) last = next;
    return last;
  };
}
