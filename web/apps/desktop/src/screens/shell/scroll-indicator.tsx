import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { useReducedMotion } from '../../design/appearance';

/** Where the thumb sits on a track of `track` pixels for a body showing `visible` of `total` pixels, scrolled by
 *  `position`; null when the body does not overflow by more than a pixel. */
export function scrollThumb(track: number, visible: number, total: number, position: number): { top: number; height: number } | null {
  if (!(total - visible > 1) || track <= 0) return null;
  const height = Math.min(track, Math.max(28, (track * visible) / total));
  const share = Math.min(1, Math.max(0, position / (total - visible)));
  return { top: (track - height) * share, height };
}

/** How long the indicator stays lit after a scroll or a pointer movement. */
export const ACTIVE_MS = 1100;
/** A press on the track scrolls by this share of what is visible. */
export const PAGE_SHARE = 0.9;

/** The screen body's own scroll indicator: a thin track beside the body, lit while used; the native bar is hidden. */
export function ScrollIndicator({ body }: { readonly body: RefObject<HTMLElement | null> }) {
  const track = useRef<HTMLDivElement>(null);
  const reduced = useReducedMotion();
  const [thumb, setThumb] = useState<{ top: number; height: number } | null>(null);
  const [lit, setLit] = useState(false);
  const [held, setHeld] = useState(false);
  const drag = useRef<{ y: number; scrollTop: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const light = () => {
    setLit(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setLit(false), ACTIVE_MS);
  };

  useEffect(() => {
    const element = body.current;
    const rail = track.current;
    if (!element || !rail) return undefined;
    let frame = 0;
    // At most once an animation frame, however many scrolls and size changes come in between.
    const measure = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setThumb(scrollThumb(rail.clientHeight, element.clientHeight, element.scrollHeight, element.scrollTop));
      });
    };
    const onScroll = () => {
      measure();
      light();
    };
    const resized = new ResizeObserver(measure);
    const observeChildren = () => {
      resized.disconnect();
      resized.observe(element);
      resized.observe(rail);
      for (const child of element.children) resized.observe(child);
    };
    const changed = new MutationObserver(() => {
      observeChildren();
      measure();
    });
    observeChildren();
    changed.observe(element, { childList: true });
    element.addEventListener('scroll', onScroll, { passive: true });
    element.addEventListener('pointermove', light, { passive: true });
    measure();
    return () => {
      cancelAnimationFrame(frame);
      resized.disconnect();
      changed.disconnect();
      element.removeEventListener('scroll', onScroll);
      element.removeEventListener('pointermove', light);
      clearTimeout(timer.current);
    };
  }, [body]);

  const onTrackDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    const element = body.current;
    if (!element || !thumb || event.target !== event.currentTarget) return;
    const below = event.nativeEvent.offsetY > thumb.top + thumb.height;
    element.scrollBy({ top: (below ? 1 : -1) * PAGE_SHARE * element.clientHeight, behavior: reduced ? 'auto' : 'smooth' });
  };
  const onThumbDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    const element = body.current;
    if (!element) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { y: event.clientY, scrollTop: element.scrollTop };
    setHeld(true);
  };
  const onThumbMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const element = body.current;
    const rail = track.current;
    if (!drag.current || !element || !rail || !thumb) return;
    const room = rail.clientHeight - thumb.height;
    if (room <= 0) return;
    const ratio = (element.scrollHeight - element.clientHeight) / room;
    element.scrollTop = drag.current.scrollTop + (event.clientY - drag.current.y) * ratio;
  };
  const onThumbUp = () => {
    drag.current = null;
    setHeld(false);
    light();
  };

  return (
    <div
      ref={track}
      className="ov-scroll-indicator"
      aria-hidden="true"
      data-shown={thumb ? 'true' : undefined}
      data-active={lit || held ? 'true' : undefined}
      onPointerDown={onTrackDown}
    >
      {thumb && (
        <div
          className="ov-scroll-indicator__thumb"
          style={{ top: thumb.top, height: thumb.height }}
          onPointerDown={onThumbDown}
          onPointerMove={onThumbMove}
          onPointerUp={onThumbUp}
          onPointerCancel={onThumbUp}
        />
      )}
    </div>
  );
}
