// Where a location lies: its own coordinates, else the place table's city, else its country's central point.

import { cityKey } from './city-key';
import { CITY_ROWS, COUNTRY_ROWS } from './place-table';

export { cityKey };

export type PlacePosition = { readonly latitude: number; readonly longitude: number; readonly precise: boolean };

/** Rows keyed "DE" (countries) or "ZA/johannesburg" (cities), longitude first. */
export type PlaceTable = {
  readonly countries: ReadonlyMap<string, readonly [number, number]>;
  readonly cities: ReadonlyMap<string, readonly [number, number]>;
};

export type PlacedLocation = {
  readonly latitude: number | null;
  readonly longitude: number | null;
  readonly countryCode: string | null;
  readonly cityName: string;
};

export function parsePlaceRows(rows: string): Map<string, readonly [number, number]> {
  const table = new Map<string, readonly [number, number]>();
  for (const line of rows.split('\n')) {
    const [key, lon, lat] = line.split(' ');
    if (key && lon !== undefined && lat !== undefined) table.set(key, [Number(lon), Number(lat)]);
  }
  return table;
}

let shipped: PlaceTable | null = null;

export function placeTable(): PlaceTable {
  shipped ??= { countries: parsePlaceRows(COUNTRY_ROWS), cities: parsePlaceRows(CITY_ROWS) };
  return shipped;
}

/** The location's own coordinates when both are finite and in range. */
export function ownCoordinates(location: PlacedLocation): { readonly latitude: number; readonly longitude: number } | null {
  const { latitude, longitude } = location;
  if (latitude === null || longitude === null || !Number.isFinite(latitude) || !Number.isFinite(longitude)) return null;
  return Math.abs(latitude) <= 90 && Math.abs(longitude) <= 180 ? { latitude, longitude } : null;
}

export function locationPosition(location: PlacedLocation, table: PlaceTable = placeTable()): PlacePosition | null {
  const own = ownCoordinates(location);
  if (own) return { ...own, precise: true };
  const country = (location.countryCode ?? '').toUpperCase();
  if (country === '') return null;
  const key = cityKey(location.cityName);
  const city = key !== '' ? table.cities.get(`${country}/${key}`) : undefined;
  if (city) return { longitude: city[0], latitude: city[1], precise: true };
  const centre = table.countries.get(country);
  return centre ? { longitude: centre[0], latitude: centre[1], precise: false } : null;
}
