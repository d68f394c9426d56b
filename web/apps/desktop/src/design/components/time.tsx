import { useEffect, useRef, useState } from 'react';
import { useInterval } from '../motion';

/** "m:ss", or "h:mm:ss" from an hour on. */
export function formatClock(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const pad = (value: number) => String(value).padStart(2, '0');
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${m}:${pad(s)}`;
}

export interface CountdownLabelProps {
  /** The moment, in milliseconds since the epoch. */
  readonly until: number;
  readonly onFinish?: () => void;
  readonly now?: () => number;
  readonly format?: (remainingSeconds: number) => string;
}

export function CountdownLabel({ until, onFinish, now = Date.now, format = formatClock }: CountdownLabelProps) {
  const [, setTick] = useState(0);
  const latestFinish = useRef(onFinish);
  const finishedFor = useRef<number | null>(null);
  const remaining = Math.ceil((until - now()) / 1000);
  const done = remaining <= 0;
  useInterval(() => setTick((tick) => tick + 1), 1000, !done);
  useEffect(() => {
    latestFinish.current = onFinish;
  });
  useEffect(() => {
    // Once per moment, even when the parent renders the finished label again or the effect runs twice.
    if (!done || finishedFor.current === until) return;
    finishedFor.current = until;
    latestFinish.current?.();
  }, [done, until]);
  if (done) return null;
  return (
    <span className="ov-countdown-label" role="timer">
      {format(remaining)}
    </span>
  );
}

export function ConnectedDuration({ since, now = Date.now }: { readonly since: number; readonly now?: () => number }) {
  const [, setTick] = useState(0);
  useInterval(() => setTick((tick) => tick + 1), 1000, true);
  return <span className="ov-connected-duration">{formatClock((now() - since) / 1000)}</span>;
}
