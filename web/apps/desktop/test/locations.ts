import { isPrivateId, LOCATION_DEFAULTS, type Location } from '../src/store/records/location';

/** A catalog location with the defaults of an engine record that names only what the test cares about. */
export function location(id: string, patch: Partial<Location> = {}): Location {
  return { ...LOCATION_DEFAULTS, id, cityName: id, selfHosted: isPrivateId(id), ...patch };
}
