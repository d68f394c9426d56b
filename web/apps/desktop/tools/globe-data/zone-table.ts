// The system's copy of the IANA zone table: one row a zone, with the country and its principal place.

import { readFileSync } from 'node:fs';

export type ZoneRow = { readonly zone: string; readonly country: string; readonly latitude: number; readonly longitude: number };

// zone.tab's coordinates are ISO 6709, degrees and minutes (and sometimes seconds) with a sign.
function iso6709(text: string): number {
  const sign = text[0] === '-' ? -1 : 1;
  const digits = text.slice(1);
  const degreeDigits = digits.length % 2 === 0 ? 2 : 3;
  const degrees = Number(digits.slice(0, degreeDigits));
  const minutes = Number(digits.slice(degreeDigits, degreeDigits + 2));
  const seconds = Number(digits.slice(degreeDigits + 2) || '0');
  return sign * (degrees + minutes / 60 + seconds / 3600);
}

export function zoneRows(): ZoneRow[] {
  return readFileSync('/usr/share/zoneinfo/zone.tab', 'utf8')
    .split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => {
      const [country, coordinates, zone] = line.split('\t') as [string, string, string];
      const split = 1 + coordinates.slice(1).search(/[+-]/);
      return { zone, country, latitude: iso6709(coordinates.slice(0, split)), longitude: iso6709(coordinates.slice(split)) };
    });
}
