// Writes the place table (country central points and main cities, in English and, where the platform's ICU
// data names them, in Russian) and the world map behind location cards, from Natural Earth's shapes (the
// world-atlas package), the system's ISO 3166 table and IANA zone table. Run by hand and commit what it writes:
//   npx vite-node tools/globe-data/places.ts
// Nothing is fetched; the front-end only reads the files.

import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { feature } from 'topojson-client';
import { cityKey } from '../../src/places/city-key';
import { type Ring, unwrapRing } from './rings';
import { zoneRows } from './zone-table';

const here = dirname(fileURLToPath(import.meta.url));
const placesDir = join(here, '../../src/places');
const require = createRequire(import.meta.url);
const atlas = (name: string) => JSON.parse(readFileSync(require.resolve(`world-atlas/${name}`), 'utf8'));

type Geometry = { type: string; coordinates: Ring[] | Ring[][] };
type Shape = { id?: string; properties: { name: string }; geometry: Geometry | null };

const polygonsOf = (geometry: Geometry | null): Ring[][] =>
  !geometry ? [] : geometry.type === 'Polygon' ? [geometry.coordinates as Ring[]] : (geometry.coordinates as Ring[][]);

const degrees = (value: number) => Number(value.toFixed(2));
const wrapLongitude = (lon: number) => ((((lon + 180) % 360) + 360) % 360) - 180;

// The area centroid of a ring in the plane of longitude and latitude, with its signed area.
function ringCentroid(ring: Ring): { area: number; lon: number; lat: number } {
  let area = 0;
  let lon = 0;
  let lat = 0;
  for (let i = 0; i < ring.length - 1; i++) {
    const [x0, y0] = ring[i]!;
    const [x1, y1] = ring[i + 1]!;
    const cross = x0 * y1 - x1 * y0;
    area += cross;
    lon += (x0 + x1) * cross;
    lat += (y0 + y1) * cross;
  }
  return { area: area / 2, lon: lon / (3 * area), lat: lat / (3 * area) };
}

// A country's central point is the centroid of its largest piece of land, so that overseas parts (Alaska,
// French Guiana) do not pull it into the sea.
function countryCentres(): Map<string, [number, number]> {
  const iso = JSON.parse(readFileSync('/usr/share/iso-codes/json/iso_3166-1.json', 'utf8'))['3166-1'] as {
    alpha_2: string;
    numeric: string;
  }[];
  const byNumeric = new Map(iso.map((entry) => [entry.numeric, entry.alpha_2]));
  const countries = atlas('countries-50m.json');
  const centres = new Map<string, [number, number]>();
  for (const shape of feature(countries, countries.objects.countries).features as Shape[]) {
    const code = shape.id !== undefined ? byNumeric.get(shape.id) : undefined;
    if (!code) continue;
    let best: { area: number; lon: number; lat: number } | null = null;
    for (const polygon of polygonsOf(shape.geometry)) {
      const outer = unwrapRing(polygon[0]!);
      if (!outer) continue;
      const centroid = ringCentroid(outer);
      if (!best || Math.abs(centroid.area) > Math.abs(best.area)) best = centroid;
    }
    if (best) centres.set(code, [degrees(wrapLongitude(best.lon)), degrees(best.lat)]);
  }
  return centres;
}

const zoneTime = new Date(Date.UTC(2026, 0, 15));
const zoneName = (locale: string, zone: string) =>
  new Intl.DateTimeFormat(locale, { timeZone: zone, timeZoneName: 'shortGeneric' })
    .formatToParts(zoneTime)
    .find((part) => part.type === 'timeZoneName')?.value ?? '';

// Cities are the zone table's principal places. ICU names a zone's city in Russian only where the country has
// more than one zone; elsewhere it gives the country's name, which is no city.
function cityRows(centres: Map<string, [number, number]>): Map<string, [number, number]> {
  const russianCountry = new Intl.DisplayNames('ru', { type: 'region' });
  const cities = new Map<string, [number, number]>();
  const add = (country: string, name: string, point: [number, number]) => {
    const key = cityKey(name);
    if (key !== '' && !cities.has(`${country}/${key}`)) cities.set(`${country}/${key}`, point);
  };
  for (const { zone, country, latitude, longitude } of zoneRows()) {
    const point: [number, number] = [degrees(longitude), degrees(latitude)];
    add(country, zone.slice(zone.lastIndexOf('/') + 1).replace(/_/g, ' '), point);
    const russian = zoneName('ru', zone);
    if (/\p{Script=Cyrillic}/u.test(russian) && russian !== russianCountry.of(country)) add(country, russian, point);
    // A country missing from the shapes (a small island state) is centred on its principal place.
    if (!centres.has(country)) centres.set(country, point);
  }
  return cities;
}

function module(centres: Map<string, [number, number]>, cities: Map<string, [number, number]>): string {
  const rows = (table: Map<string, [number, number]>) =>
    [...table].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([key, [lon, lat]]) => `${key} ${lon} ${lat}`);
  return [
    '// Written by tools/globe-data/places.ts from Natural Earth (countries, the central point of the largest',
    '// piece of land) and the IANA zone table (cities, in English and, where ICU names them, in Russian).',
    '// One row a place: key, longitude, latitude.',
    '',
    'export const COUNTRY_ROWS = `',
    ...rows(centres),
    '`;',
    '',
    'export const CITY_ROWS = `',
    ...rows(cities),
    '`;',
    '',
  ].join('\n');
}

const MAP_SIZE = 2048;
const MAX_LATITUDE = 85.05;

// Web Mercator over a square: x from the longitude, y from the latitude clamped to the map's edge.
function mercator(lon: number, lat: number): [number, number] {
  const phi = (Math.max(-MAX_LATITUDE, Math.min(MAX_LATITUDE, lat)) * Math.PI) / 180;
  return [((lon + 180) / 360) * MAP_SIZE, ((1 - Math.asinh(Math.tan(phi)) / Math.PI) / 2) * MAP_SIZE];
}

// The land as one path (holes wind the other way). A ring unwrapped beyond ±180 is drawn again one map width over, so that
// the image repeats seamlessly side by side.
function worldMap(): string {
  const land = atlas('land-110m.json');
  const paths: string[] = [];
  for (const shape of feature(land, land.objects.land).features as Shape[]) {
    for (const polygon of polygonsOf(shape.geometry)) {
      for (const raw of polygon) {
        const ring = unwrapRing(raw);
        if (!ring) continue;
        const lons = ring.map(([lon]) => lon);
        const shifts = [0, ...(Math.min(...lons) < -180 ? [360] : []), ...(Math.max(...lons) > 180 ? [-360] : [])];
        for (const shift of shifts) {
          const points: string[] = [];
          for (const [lon, lat] of ring) {
            const [x, y] = mercator(lon + shift, lat).map(Math.round) as [number, number];
            const point = `${x} ${y}`;
            if (points[points.length - 1] !== point) points.push(point);
          }
          if (points.length >= 3) paths.push(`M${points.join('L')}Z`);
        }
      }
    }
  }
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${MAP_SIZE} ${MAP_SIZE}">`,
    `<path fill="#000" d="${paths.join('')}"/>`,
    '</svg>',
    '',
  ].join('\n');
}

const centres = countryCentres();
const cities = cityRows(centres);
const files: [string, string][] = [
  ['place-table.ts', module(centres, cities)],
  ['world-map.svg', worldMap()],
];
for (const [name, content] of files) {
  writeFileSync(join(placesDir, name), content);
  console.log(`${name}: ${Buffer.byteLength(content)} bytes`);
}
const russian = [...cities.keys()].filter((key) => /\p{Script=Cyrillic}/u.test(key)).length;
console.log(`${centres.size} countries, ${cities.size} city keys (${russian} Russian)`);
