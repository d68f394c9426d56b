import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { useReducedMotion } from '../../design';

/** The feed follows its bottom while it is this close to it. */
export const FOLLOW_SLACK_PX = 8;
export const FOLLOW_MS = 180;
export const QUOTE_MS = 320;
export const HIGHLIGHT_MS = 1400;

/** What of the feed decides where it scrolls: the thread, its last and first events, and the pending rows. */
export interface FeedShape {
  readonly threadId: string | null;
  readonly firstSeq: number;
  readonly lastSeq: number;
  readonly events: number;
  readonly pending: number;
}

/**
 * What a change of the feed asks of its scroll position: `jump` to the bottom (another thread, or a feed that
 * was empty), `glide` to it (a new last event, or a pending row more or fewer), `keep` the distance from the
 * bottom (older history came in above), or nothing.
 */
export function feedScroll(before: FeedShape | null, after: FeedShape): 'jump' | 'glide' | 'keep' | null {
  if (before === null || before.threadId !== after.threadId || before.events + before.pending === 0) return 'jump';
  if (before.lastSeq !== after.lastSeq || before.pending !== after.pending) return 'glide';
  if (before.firstSeq !== after.firstSeq || before.events !== after.events) return 'keep';
  return null;
}

export interface ScrollBox {
  readonly scrollTop: number;
  readonly scrollHeight: number;
  readonly clientHeight: number;
}

export const bottomOf = (box: ScrollBox) => Math.max(0, box.scrollHeight - box.clientHeight);
export const distanceFromBottom = (box: ScrollBox) => bottomOf(box) - box.scrollTop;
export const isFollowing = (box: ScrollBox) => distanceFromBottom(box) <= FOLLOW_SLACK_PX;

export const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

/** The scroll position `elapsed` ms into a glide from `from` to `to` that lasts `duration` ms. */
export function glideAt(from: number, to: number, elapsed: number, duration: number): number {
  if (duration <= 0 || elapsed >= duration) return to;
  return from + (to - from) * easeOutCubic(Math.max(0, elapsed) / duration);
}

/** The scroll position that puts a row's middle in the middle of the view, as far as the feed allows. */
export function centredTop(rowTop: number, rowHeight: number, box: ScrollBox): number {
  return Math.min(bottomOf(box), Math.max(0, rowTop + rowHeight / 2 - box.clientHeight / 2));
}

/**
 * Keeps a scrolling feed at its bottom as the rules above say, and offers `scrollToRow` for a quote. Glides
 * become jumps when motion is reduced; a wheel, pointer or key action stops a running glide.
 */
export function useFeedScroll(scroller: RefObject<HTMLElement | null>, shape: FeedShape) {
  const reduced = useReducedMotion();
  const previous = useRef<FeedShape | null>(null);
  const distance = useRef(0);
  const following = useRef(true);
  const glide = useRef<number | null>(null);

  const stop = useCallback(() => {
    if (glide.current !== null) cancelAnimationFrame(glide.current);
    glide.current = null;
  }, []);

  const glideTo = useCallback(
    (target: () => number, duration: number) => {
      const element = scroller.current;
      if (!element) return;
      stop();
      if (reduced) {
        element.scrollTop = target();
        return;
      }
      const from = element.scrollTop;
      let start: number | null = null;
      const step = (time: number) => {
        start ??= time;
        const elapsed = time - start;
        element.scrollTop = glideAt(from, target(), elapsed, duration);
        glide.current = elapsed >= duration ? null : requestAnimationFrame(step);
      };
      glide.current = requestAnimationFrame(step);
    },
    [reduced, scroller, stop],
  );

  useLayoutEffect(() => {
    const element = scroller.current;
    const action = feedScroll(previous.current, shape);
    previous.current = shape;
    if (!element || action === null) return;
    if (action === 'jump') {
      stop();
      element.scrollTop = bottomOf(element);
    } else if (action === 'keep') element.scrollTop = bottomOf(element) - distance.current;
    else glideTo(() => bottomOf(element), FOLLOW_MS);
    following.current = action !== 'keep' || isFollowing(element);
  }, [scroller, shape, glideTo, stop]);

  useEffect(() => {
    const element = scroller.current;
    if (!element) return undefined;
    const onScroll = () => {
      distance.current = distanceFromBottom(element);
      // A glide to the bottom passes through positions that are not at it; it still follows.
      if (glide.current === null) following.current = isFollowing(element);
    };
    const interrupt = () => stop();
    element.addEventListener('scroll', onScroll, { passive: true });
    for (const kind of ['wheel', 'pointerdown', 'keydown'] as const) element.addEventListener(kind, interrupt, { passive: true });
    // Pictures that load and lines that wrap anew change the height: a following feed stays at the bottom.
    const resized =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            if (following.current && glide.current === null) element.scrollTop = bottomOf(element);
          });
    resized?.observe(element);
    if (element.firstElementChild) resized?.observe(element.firstElementChild);
    return () => {
      element.removeEventListener('scroll', onScroll);
      for (const kind of ['wheel', 'pointerdown', 'keydown'] as const) element.removeEventListener(kind, interrupt);
      resized?.disconnect();
      stop();
    };
  }, [scroller, stop]);

  /** Centres a row over the quote's time and keeps it highlighted for a while. */
  const scrollToRow = useCallback(
    (row: HTMLElement) => {
      const element = scroller.current;
      if (!element) return;
      following.current = false;
      const target = () => {
        const top = row.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop;
        return centredTop(top, row.getBoundingClientRect().height, element);
      };
      const goal = target();
      glideTo(() => goal, QUOTE_MS);
    },
    [glideTo, scroller],
  );
  return scrollToRow;
}

/** The one highlighted row of a feed, which fades back after `HIGHLIGHT_MS`. */
export function useHighlight(): readonly [number | null, (seq: number) => void] {
  const [seq, setSeq] = useState<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const highlight = useCallback((next: number) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setSeq(next);
    timer.current = setTimeout(() => {
      timer.current = null;
      setSeq(null);
    }, HIGHLIGHT_MS);
  }, []);
  return [seq, highlight] as const;
}
