import { useRef, useState } from 'react';

export const REFRESH_LIMIT = 5;
export const REFRESH_WINDOW_MS = 60_000;

/** When the next press is allowed, given the presses so far: only after the oldest of the last five leaves the minute. */
export function refreshLimitedUntil(presses: readonly number[], now: number): number | null {
  const recent = presses.filter((at) => now - at < REFRESH_WINDOW_MS);
  return recent.length >= REFRESH_LIMIT ? recent[recent.length - REFRESH_LIMIT]! + REFRESH_WINDOW_MS : null;
}

/** A refresh control's limit of five presses a minute: `press` runs the refresh unless the limit refuses it. */
export function useLimitedRefresh(now: () => number = Date.now) {
  const presses = useRef<number[]>([]);
  const [limitedUntil, setLimitedUntil] = useState<number | null>(null);
  const press = <T>(refresh: () => T): T | undefined => {
    const at = now();
    if (refreshLimitedUntil(presses.current, at) !== null) return undefined;
    presses.current = [...presses.current.filter((earlier) => at - earlier < REFRESH_WINDOW_MS), at];
    setLimitedUntil(refreshLimitedUntil(presses.current, at));
    return refresh();
  };
  return { limitedUntil, press };
}
