import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LANGUAGES } from '../../i18n/languages';
import { hasFlag } from './flags';
import { LocationMark } from './location-mark';

afterEach(cleanup);

describe('location marks', () => {
  it.each([
    ['a drawn flag', 'de', 'flag'],
    ['the code where no flag is drawn', 'XK', 'text'],
    ['a question mark for no code', '', 'text'],
  ])('show %s', (_, code, kind) => {
    const { container } = render(<LocationMark countryCode={code} />);
    const mark = container.querySelector('.ov-location-mark')!;
    expect(mark.getAttribute('data-kind')).toBe(kind);
    expect(mark.querySelector('svg') !== null).toBe(kind === 'flag');
  });

  it('have a flag for every language and every demo country', () => {
    const regions = [
      ...LANGUAGES.map((language) => language.flagRegion),
      'AU',
      'CA',
      'CH',
      'FI',
      'IT',
      'JP',
      'NL',
      'PL',
      'SE',
      'SG',
      'TR',
      'US',
    ];
    expect(regions.filter((region) => !hasFlag(region))).toEqual([]);
  });
});
