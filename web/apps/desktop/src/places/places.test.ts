import { feature } from 'topojson-client';
import land from 'world-atlas/land-50m.json';
import { describe, expect, it } from 'vitest';
import { polygonContains } from '../../tools/globe-data/land';
import type { Ring } from '../../tools/globe-data/rings';
import { cityKey, locationPosition, parsePlaceRows, placeTable, type PlaceTable } from './places';

describe('cityKey', () => {
  it.each([
    ['Johannesburg', 'johannesburg'],
    ['São Paulo', 'saopaulo'],
    ['Port-au-Prince', 'portauprince'],
    ['Нью-Йорк', 'ньюиорк'],
    ['Йошкар-Ола', 'иошкарола'],
    ['Ёлкино', 'елкино'],
    ['ﬁ 2', 'fi2'],
    [' — ', ''],
  ])('%s → %s', (name, key) => expect(cityKey(name)).toBe(key));
});

describe('locationPosition', () => {
  const table: PlaceTable = {
    countries: parsePlaceRows('ZA 25.08 -29\nDE 10.37 51.09'),
    cities: parsePlaceRows('ZA/johannesburg 28 -26.25\nZA/иоханнесбург 28 -26.25'),
  };
  const place = (countryCode: string | null, cityName: string, latitude: number | null = null, longitude: number | null = null) => ({
    countryCode,
    cityName,
    latitude,
    longitude,
  });
  it.each([
    ['own coordinates', place('za', 'Johannesburg', 10, 20), { latitude: 10, longitude: 20, precise: true }],
    ['own coordinates at the edges', place(null, '', -90, 180), { latitude: -90, longitude: 180, precise: true }],
    ['latitude out of range', place('za', 'Johannesburg', 91, 20), { latitude: -26.25, longitude: 28, precise: true }],
    ['longitude out of range', place('de', 'Berlin', 50, -180.5), { latitude: 51.09, longitude: 10.37, precise: false }],
    ['NaN', place('za', 'Johannesburg', Number.NaN, 20), { latitude: -26.25, longitude: 28, precise: true }],
    ['infinite', place('za', '', Number.POSITIVE_INFINITY, 20), { latitude: -29, longitude: 25.08, precise: false }],
    ['only one coordinate', place('za', 'Johannesburg', 10, null), { latitude: -26.25, longitude: 28, precise: true }],
    ['the city, written otherwise', place('za', ' JOHANNESBURG ', null, null), { latitude: -26.25, longitude: 28, precise: true }],
    ['the city in Russian with й', place('ZA', 'Йоханнесбург'), { latitude: -26.25, longitude: 28, precise: true }],
    ['an unknown city falls to its country', place('za', 'Durban'), { latitude: -29, longitude: 25.08, precise: false }],
    ["another country's city", place('de', 'Johannesburg'), { latitude: 51.09, longitude: 10.37, precise: false }],
    ['an unknown country', place('xx', 'Johannesburg'), null],
    ['no country', place(null, 'Johannesburg'), null],
  ])('%s', (_, location, expected) => expect(locationPosition(location, table)).toEqual(expected));

  it('places a location without coordinates through the shipped table', () => {
    const [lon, lat] = placeTable().cities.get('ZA/johannesburg')!;
    expect(locationPosition(place('za', 'Johannesburg'))).toEqual({ latitude: lat, longitude: lon, precise: true });
    expect(locationPosition(place('RU', 'Москва'))).toMatchObject({ precise: true });
    expect(locationPosition(place('us', 'Нью-Йорк'))).toEqual(locationPosition(place('us', 'New York')));
    expect(locationPosition(place('de', 'Gütersloh'))).toMatchObject({ precise: false });
  });
});

describe('the shipped place table', () => {
  const { countries, cities } = placeTable();
  const rows = [...countries, ...cities];

  it('keys countries by their two-letter code and cities by code, slash and city key', () => {
    for (const key of countries.keys()) expect(key).toMatch(/^[A-Z]{2}$/);
    for (const key of cities.keys()) {
      const [country, city] = key.split('/') as [string, string];
      expect(country, key).toMatch(/^[A-Z]{2}$/);
      expect(cityKey(city), key).toBe(city);
    }
  });

  it('names capitals and main cities in English and Russian', () => {
    const [deLon, deLat] = countries.get('DE')!;
    expect(Math.abs(deLon - 9.68) <= 1 && Math.abs(deLat - 50.96) <= 1).toBe(true);
    expect(cities.get('ZA/pretoria')).toEqual(cities.get('ZA/претория'));
    expect(cities.get('ZA/pretoria')).toBeDefined();
    for (const key of ['RU/москва', 'FR/париж', 'GB/лондон', 'JP/tokyo', 'US/newyork', 'DE/munich', 'BR/saopaulo'])
      expect(cities.has(key), key).toBe(true);
  });

  it("puts every country's central point on land", () => {
    type Geometry = { type: string; coordinates: Ring[] | Ring[][] } | null;
    const polygons = (
      feature(land as never, (land as never as { objects: { land: never } }).objects.land) as unknown as {
        features: { geometry: Geometry }[];
      }
    ).features.flatMap(({ geometry }) =>
      !geometry ? [] : geometry.type === 'Polygon' ? [geometry.coordinates as Ring[]] : (geometry.coordinates as Ring[][]),
    );
    const offLand = [...countries].filter(([, point]) => !polygons.some((polygon) => polygonContains(polygon, point)));
    expect(offLand.map(([code]) => code)).toEqual([]);
  });

  it('holds coordinates in range, longitude first, with at most two decimals', () => {
    for (const [key, [lon, lat]] of rows) {
      expect(Math.abs(lon) <= 180 && Math.abs(lat) <= 90, key).toBe(true);
      expect(
        [lon, lat].every((value) => Math.abs(value * 100 - Math.round(value * 100)) < 1e-6),
        key,
      ).toBe(true);
    }
  });

  it('centres countries on their main land', () => {
    // Alaska and the overseas departments must not pull the centre away.
    const [usLon, usLat] = countries.get('US')!;
    expect(usLon > -110 && usLon < -90 && usLat > 35 && usLat < 42).toBe(true);
    const [frLon, frLat] = countries.get('FR')!;
    expect(frLon > 0 && frLon < 5 && frLat > 45 && frLat < 48).toBe(true);
    // Russia crosses the antimeridian.
    const [ruLon] = countries.get('RU')!;
    expect(ruLon > 60 && ruLon < 120).toBe(true);
  });
});
