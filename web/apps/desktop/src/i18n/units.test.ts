import { describe, expect, it } from 'vitest';
import { byteAmount, regionName } from './units';

describe('locale units', () => {
  it('shows byte amounts in the largest decimal unit, in the language of the interface', () => {
    expect(
      [0, -5, Number.NaN, 1, 999, 1000, 999_999, 1_250_000, 3_456_789_012, 2e12, 7.5e15].map((value) => byteAmount(value, 'en')),
    ).toEqual(['0 kB', '0 kB', '0 kB', '1 byte', '999 bytes', '1 kB', '1,000 kB', '1.3 MB', '3.46 GB', '2 TB', '7.5 PB']);
    expect(byteAmount(3_456_789_012, 'ru')).toBe('3,46 ГБ');
    expect(byteAmount(3_456_789_012, 'en')).toBe('3.46 GB');
  });

  it.each([
    ['NL', 'en', 'Netherlands'],
    ['nl', 'ru', 'Нидерланды'],
    [null, 'en', null],
    ['', 'en', null],
    ['not a region', 'en', null],
  ])('names the region %j in %s', (code, locale, name) => {
    expect(regionName(code, locale)).toBe(name);
  });
});
