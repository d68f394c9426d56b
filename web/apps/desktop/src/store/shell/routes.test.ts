import { describe, expect, it } from 'vitest';
import { parseRoute, routeName, routeParam } from './routes';

describe('parseRoute', () => {
  it.each([
    ['hub', 'hub'],
    ['journal', 'journal'],
    ['proxyDetail:p-17', 'proxyDetail:p-17'],
    ['splitTunnelEditor:cfg:with:colons', 'splitTunnelEditor:cfg:with:colons'],
    ['proxyDetail', null],
    ['proxyDetail:', null],
    ['hub:x', null],
    ['hub:', null],
    ['Hub', null],
    ['nowhere', null],
    ['', null],
    [42, null],
    [null, null],
  ])('%j → %j', (value, expected) => {
    expect(parseRoute(value)).toBe(expected);
  });

  it('splits a route at its first colon', () => {
    expect([routeName('proxyShare:a:b'), routeParam('proxyShare:a:b')]).toEqual(['proxyShare', 'a:b']);
    expect([routeName('privacy'), routeParam('privacy')]).toEqual(['privacy', null]);
  });
});
