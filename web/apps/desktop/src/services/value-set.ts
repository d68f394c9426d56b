/** A fixed vocabulary of engine values with a membership test. */
export interface ValueSet<T extends string> {
  readonly values: readonly T[];
  has(value: unknown): value is T;
}

export function valueSet<const T extends string>(values: readonly T[]): ValueSet<T> {
  const members: ReadonlySet<string> = new Set(values);
  return { values, has: (value: unknown): value is T => typeof value === 'string' && members.has(value) };
}
