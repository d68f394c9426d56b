import { describe, expect, it } from 'vitest';
import { scrollThumb } from './scroll-indicator';

describe('the scroll indicator’s thumb', () => {
  it.each([
    ['no overflow', 400, 400, 400, 0, null],
    ['an overflow of one pixel', 400, 400, 401, 0, null],
    ['a body twice its height, at the top', 400, 400, 800, 0, { top: 0, height: 200 }],
    ['half way down', 400, 400, 800, 200, { top: 100, height: 200 }],
    ['at the bottom', 400, 400, 800, 400, { top: 200, height: 200 }],
    ['a long body keeps a thumb of 28 pixels', 400, 400, 40_000, 0, { top: 0, height: 28 }],
    ['a thumb never taller than its track', 20, 400, 500, 0, { top: 0, height: 20 }],
    ['a position past the end (bounce) stays on the track', 400, 400, 800, 900, { top: 200, height: 200 }],
    ['no track', 0, 400, 800, 0, null],
  ])('%s', (_, track, visible, total, position, expected) => {
    expect(scrollThumb(track, visible, total, position)).toEqual(expected);
  });
});
