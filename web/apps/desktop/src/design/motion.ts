import { useEffect, useRef } from 'react';
import { durations, type Duration } from './tokens';

/** A motion duration in milliseconds as code should use it: zero under reduced motion. */
export function motionMs(name: Duration, reducedMotion: boolean): number {
  return reducedMotion ? 0 : durations[name];
}

export function classNames(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

/** Calls the latest callback after `ms`, restarting whenever one of `restartOn` changes; an
 *  `ms` of null (or not a positive finite number) schedules nothing. */
export function useTimeout(callback: () => void, ms: number | null, restartOn: readonly unknown[]): void {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => {
    if (ms === null || !Number.isFinite(ms) || ms <= 0) return undefined;
    const timer = setTimeout(() => latest.current(), ms);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ms, ...restartOn]);
}

/** Re-renders every `ms` while `active`. */
export function useInterval(callback: () => void, ms: number, active: boolean): void {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => {
    if (!active) return undefined;
    const timer = setInterval(() => latest.current(), ms);
    return () => clearInterval(timer);
  }, [ms, active]);
}

/** Whether the component is still mounted, for results that arrive after an await. */
export function useMounted(): { readonly current: boolean } {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
