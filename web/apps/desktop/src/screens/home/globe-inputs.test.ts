import { describe, expect, it } from 'vitest';
import { placeTable } from '../../places/places';
import { LOCATION_DEFAULTS, type Location } from '../../store/records/location';
import { initialAppState, type AppState } from '../../store/state';
import { routeTarget } from './globe-inputs';

const location = (id: string, patch: Partial<Location>): Location => ({
  ...LOCATION_DEFAULTS,
  id,
  cityName: '',
  selfHosted: false,
  ...patch,
});

function connectedTo(place: Location, reported = 'connected'): AppState {
  const base = initialAppState();
  return {
    ...base,
    catalog: { ...base.catalog, locations: [place] },
    connection: { ...base.connection, link: 'ready', reported, locationId: place.id },
  } as AppState;
}

describe('routeTarget', () => {
  const [usLongitude, usLatitude] = placeTable().countries.get('US')!;
  it.each([
    [
      'own coordinates',
      location('a', { countryCode: 'za', cityName: 'Johannesburg', latitude: 1, longitude: 2 }),
      { latitude: 1, longitude: 2 },
    ],
    [
      'its city, without coordinates',
      location('b', { countryCode: 'za', cityName: 'Johannesburg' }),
      { latitude: -26.2, longitude: 28.04 },
    ],
    [
      'its city, coordinates out of range',
      location('c', { countryCode: 'RU', cityName: 'Москва', latitude: 200, longitude: 0 }),
      { latitude: 55.75, longitude: 37.62 },
    ],
    [
      'its country, an unknown city',
      location('d', { countryCode: 'us', cityName: 'Nowhere Springs' }),
      { latitude: usLatitude, longitude: usLongitude },
    ],
  ])('a connected location is reached through %s', (_, place, expected) => {
    const target = routeTarget(connectedTo(place));
    expect(target?.phase).toBe('connected');
    expect(target?.destination).toEqual(expected);
  });

  it('gives no route for a location that has no place, nor while disconnected', () => {
    expect(routeTarget(connectedTo(location('e', { countryCode: null, cityName: 'Johannesburg' })))).toBeNull();
    expect(routeTarget(connectedTo(location('f', { countryCode: 'za', cityName: 'Johannesburg' }), 'disconnected'))).toBeNull();
  });
});
