import { describe, expect, it } from 'vitest';
import { OPERATIONS, SECRET_OPERATIONS, TIME_LIMITS, proxyImportNotices, proxyLinkFindings, tunnelStates, updatePhases } from './catalogue';

describe('operation catalogue', () => {
  it('holds each operation once with the time limits the host enforces', () => {
    expect(new Set(OPERATIONS).size).toBe(115);
    const byLimit = new Map<number, number>();
    for (const op of OPERATIONS) byLimit.set(TIME_LIMITS[op], (byLimit.get(TIME_LIMITS[op]) ?? 0) + 1);
    expect(Object.fromEntries(byLimit)).toEqual({ 10000: 88, 15000: 9, 20000: 4, 30000: 2, 60000: 11, 240000: 1 });
    expect(SECRET_OPERATIONS.every((op) => OPERATIONS.includes(op))).toBe(true);
  });

  it('tests membership of the value sets read at run time', () => {
    expect(tunnelStates.has('stopping')).toBe(true);
    expect(tunnelStates.has('disconnected')).toBe(false);
    expect(updatePhases.has('staged')).toBe(true);
    expect(updatePhases.has('toString')).toBe(false);
    expect(tunnelStates.has(undefined)).toBe(false);
    expect([proxyLinkFindings.values.length, proxyImportNotices.values.length]).toEqual([16, 16]);
  });
});
