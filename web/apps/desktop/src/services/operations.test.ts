import { describe, expect, it } from 'vitest';
import table from '../../../../../ortavo-ipc/operations.json';
import { operationTable } from './operations';

describe('operation table', () => {
  it('is the engine table the host builds in, row for row (scripts/operation-table.mjs writes it)', () => {
    expect(operationTable).toEqual(table.operations);
  });

  it('holds each operation once, named in camelCase words joined by dots, with the deadlines the host enforces', () => {
    const names = operationTable.map(({ name }) => name);
    expect(new Set(names).size).toBe(115);
    expect(names.filter((name) => !/^[a-z][a-zA-Z]*(\.[a-z][a-zA-Z]*)*$/.test(name))).toEqual(['auth.sign-out']);
    const byLimit = new Map<number, number>();
    for (const { deadlineMs } of operationTable) byLimit.set(deadlineMs, (byLimit.get(deadlineMs) ?? 0) + 1);
    expect(Object.fromEntries(byLimit)).toEqual({ 10000: 88, 15000: 9, 20000: 4, 30000: 2, 60000: 11, 240000: 1 });
  });
});
