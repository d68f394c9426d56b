/** Whole seconds left until a moment, rounded up and never below zero. */
export function secondsLeft(untilUnixMs: number | null | undefined, nowUnixMs: number): number {
  if (untilUnixMs === null || untilUnixMs === undefined) return 0;
  return Math.max(0, Math.ceil((untilUnixMs - nowUnixMs) / 1000));
}

/** Minutes, a colon and two-digit seconds. */
export const minutesAndSeconds = (seconds: number) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;

// The product website, as the host's build names it.
export const WEBSITE_HOST = 'ortavo.app';
