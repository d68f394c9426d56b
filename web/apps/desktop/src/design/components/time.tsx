import { useState } from 'react';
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

export function ConnectedDuration({ since, now = Date.now }: { readonly since: number; readonly now?: () => number }) {
  const [, setTick] = useState(0);
  useInterval(() => setTick((tick) => tick + 1), 1000, true);
  return <span className="ov-connected-duration">{formatClock((now() - since) / 1000)}</span>;
}
