import { useEffect, useRef, type MouseEvent, type PointerEvent } from 'react';

/** How long a press is held before it opens a message's menu, and how far it may wander meanwhile. */
export const LONG_PRESS_MS = 350;
export const PRESS_SLOP_PX = 8;

export interface PressPoint {
  readonly x: number;
  readonly y: number;
}

interface Held {
  readonly x: number;
  readonly y: number;
  readonly timer: ReturnType<typeof setTimeout>;
}

/**
 * Pointer handlers that call `onLongPress` with the press's point once a primary press has been held for
 * `LONG_PRESS_MS` without moving more than `PRESS_SLOP_PX`. The click that ends such a press is swallowed, so
 * a long press on a message's download button opens the menu and downloads nothing.
 */
export function useLongPress(onLongPress: (point: PressPoint) => void, enabled = true) {
  const held = useRef<Held | null>(null);
  const fired = useRef(false);
  const latest = useRef(onLongPress);
  latest.current = onLongPress;

  const cancel = () => {
    if (held.current) clearTimeout(held.current.timer);
    held.current = null;
  };
  useEffect(() => cancel, []);

  return {
    onPointerDown(event: PointerEvent) {
      cancel();
      fired.current = false;
      if (!enabled || event.button !== 0) return;
      const point = { x: event.clientX, y: event.clientY };
      const timer = setTimeout(() => {
        held.current = null;
        fired.current = true;
        latest.current(point);
      }, LONG_PRESS_MS);
      held.current = { ...point, timer };
    },
    onPointerMove(event: PointerEvent) {
      const press = held.current;
      if (press && Math.hypot(event.clientX - press.x, event.clientY - press.y) > PRESS_SLOP_PX) cancel();
    },
    onPointerUp() {
      cancel();
      // The click of this release comes next; one that never comes must not take a later click with it.
      if (fired.current) setTimeout(() => (fired.current = false), 0);
    },
    onPointerCancel() {
      cancel();
      fired.current = false;
    },
    onClickCapture(event: MouseEvent) {
      if (!fired.current) return;
      fired.current = false;
      event.preventDefault();
      event.stopPropagation();
    },
  };
}
