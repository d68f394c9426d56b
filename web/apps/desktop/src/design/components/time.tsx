import { useLayoutEffect, useRef, useState } from 'react';
import { FreshText } from './fresh-text';

/** "m:ss", or "h:mm:ss" from an hour on. */
export function formatClock(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const pad = (value: number) => String(value).padStart(2, '0');
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}

const SECOND_MS = 1000;
// How much later than a second after the last beat the clock stops waiting for the next one.
const BEAT_GRACE_MS = 250;

export interface ConnectedDurationProps {
  /** When the connection began, in milliseconds since the epoch. */
  readonly since: number;
  /** Whatever else changes the page about once a second (the time of the latest traffic sample), or null. */
  readonly beat?: number | null;
  readonly now?: () => number;
}

/** The time since the connection. It moves with the beat, so the page changes (and repaints) once a second
 *  rather than once for the clock and once for the traffic; only when no beat came for a little over a second
 *  does it tick by itself, on the second. */
export function ConnectedDuration({ since, beat = null, now = Date.now }: ConnectedDurationProps) {
  const [tick, setTick] = useState(0);
  const lastBeat = useRef(beat);
  // A layout effect: a passive one is left to React's scheduler, one more task on every beat.
  useLayoutEffect(() => {
    const beaten = beat !== null && beat !== lastBeat.current;
    lastBeat.current = beat;
    const intoSecond = (((now() - since) % SECOND_MS) + SECOND_MS) % SECOND_MS;
    const delay = beaten ? SECOND_MS + BEAT_GRACE_MS : SECOND_MS - intoSecond;
    const timer = setTimeout(() => setTick((count) => count + 1), delay);
    return () => clearTimeout(timer);
  }, [since, beat, tick, now]);
  return (
    <span className="ov-connected-duration">
      <FreshText text={formatClock((now() - since) / 1000)} />
    </span>
  );
}
