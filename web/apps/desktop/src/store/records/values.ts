// Readers for the engine's loosely typed answers: each gives the member when it has the expected type.
import type { ValueSet } from '../../services/value-set';

export type Row = Readonly<Record<string, unknown>>;

export function isRow(value: unknown): value is Row {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export const row = (value: unknown): Row => (isRow(value) ? value : {});
export const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
export const nonEmpty = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
export const num = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
export const bool = (value: unknown): boolean => value === true;
/**
 * The value when it is one of the set this client knows, else null: a value from a newer engine is refused
 * where its record comes in, never stored to be shown later as some other value, or as none.
 */
export const known = <T extends string>(set: ValueSet<T>, value: unknown): T | null => (set.has(value) ? value : null);

/** A port: a whole number from 1 to 65535. */
export const isPort = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 1 && (value as number) <= 65535;

export const list = (value: unknown): readonly unknown[] => (Array.isArray(value) ? value : []);
export const texts = (value: unknown): string[] => list(value).filter((item): item is string => typeof item === 'string');
/** The records of a list that `read` accepts, in order; an item it refuses (null) is left out. */
export const records = <T>(value: unknown, read: (item: unknown) => T | null): T[] =>
  list(value).flatMap((item) => {
    const record = read(item);
    return record === null ? [] : [record];
  });
/** The text when it is one of `choices`, else `otherwise`. */
export const oneOf = <T extends string, O>(choices: ReadonlySet<string>, value: unknown, otherwise: O): T | O =>
  typeof value === 'string' && choices.has(value) ? (value as T) : otherwise;

/** A date text as milliseconds since the epoch; null when absent or unreadable. */
export function parseDate(value: unknown): number | null {
  if (typeof value !== 'string' || value === '') return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

export function unique<T>(items: Iterable<T>): T[] {
  return [...new Set(items)];
}

/** The records that have an id, each id once: the first record of an id wins, since the id names one thing. */
export function firstOfEachId<T extends { readonly id: string }>(records: Iterable<T | null>): T[] {
  const kept = new Map<string, T>();
  for (const record of records) {
    if (record !== null && !kept.has(record.id)) kept.set(record.id, record);
  }
  return [...kept.values()];
}
