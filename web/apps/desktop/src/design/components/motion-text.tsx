import { useEffect, useRef, useState } from 'react';
import { useReducedMotion } from '../appearance';
import { Icon } from '../icons';
import { classNames, motionMs } from '../motion';

/** Characters that differ from the previous text, and whether the figure went down. */
export function rollChanges(previous: string, next: string): { changed: boolean[]; downward: boolean } {
  const before = Number.parseFloat(previous.replace(/[^\d.-]/g, ''));
  const after = Number.parseFloat(next.replace(/[^\d.-]/g, ''));
  const offset = next.length - previous.length;
  const changed = [...next].map((char, index) => previous[index - offset] !== char);
  return { changed, downward: Number.isFinite(before) && Number.isFinite(after) && after < before };
}

export function NumericRoll({ text }: { readonly text: string }) {
  const reduced = useReducedMotion();
  const previous = useRef(text);
  const [roll, setRoll] = useState<{ changed: boolean[]; downward: boolean; key: number }>({ changed: [], downward: false, key: 0 });
  useEffect(() => {
    if (previous.current === text) return;
    const changes = rollChanges(previous.current, text);
    previous.current = text;
    if (!reduced) setRoll((current) => ({ ...changes, key: current.key + 1 }));
  }, [text, reduced]);
  return (
    <span className="ov-numeric-roll" data-direction={roll.downward ? 'down' : 'up'} aria-label={text}>
      {[...text].map((char, index) => (
        <span
          key={`${roll.key}.${index}`}
          aria-hidden="true"
          className={classNames('ov-numeric-roll__char', roll.changed[index] && 'ov-numeric-roll__char--rolling')}
        >
          {char}
        </span>
      ))}
    </span>
  );
}

/** Cross-fades from the previous icon to a new name. */
export function IconSwap({ name, size }: { readonly name: string; readonly size?: number | string }) {
  const reduced = useReducedMotion();
  const [shown, setShown] = useState({ current: name, leaving: null as string | null });
  useEffect(() => {
    if (name === shown.current) return undefined;
    if (reduced) {
      setShown({ current: name, leaving: null });
      return undefined;
    }
    setShown((before) => ({ current: name, leaving: before.current }));
    const timer = setTimeout(() => setShown({ current: name, leaving: null }), motionMs('fast', false));
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [name, reduced]);
  return (
    <span className="ov-icon-swap">
      {shown.leaving && <Icon key={`out-${shown.leaving}`} name={shown.leaving} size={size} className="ov-icon-swap__leaving" />}
      <Icon key={`in-${shown.current}`} name={shown.current} size={size} className={shown.leaving ? 'ov-icon-swap__entering' : undefined} />
    </span>
  );
}
