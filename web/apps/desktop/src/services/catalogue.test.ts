import { describe, expect, it } from 'vitest';
import { proxyImportNotices, proxyLinkFindings, tunnelStates, updatePhases } from './catalogue';

describe('value sets', () => {
  it('tests membership of the value sets read at run time', () => {
    expect(tunnelStates.has('stopping')).toBe(true);
    expect(tunnelStates.has('disconnected')).toBe(false);
    expect(updatePhases.has('staged')).toBe(true);
    expect(updatePhases.has('toString')).toBe(false);
    expect(tunnelStates.has(undefined)).toBe(false);
    expect([proxyLinkFindings.values.length, proxyImportNotices.values.length]).toEqual([16, 16]);
  });
});
