import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslate } from '../../i18n/provider';
import { Icon } from '../icons';
import { useTimeout } from '../motion';

export type NoticeTone = 'failure' | 'warning' | 'success' | 'info';

export interface NoticeView {
  readonly id: string;
  readonly tone: NoticeTone;
  readonly title: string;
  readonly message?: string | null;
  readonly action?: { readonly title: string; readonly perform: () => void } | null;
  /** A change restarts the notice's lifetime (the same notice raised again). */
  readonly raise?: unknown;
  /** Milliseconds until the notice dismisses itself; none unless a positive finite number. */
  readonly lifetime?: number | null;
  readonly dismiss: () => void;
}

export const NOTICE_TONE_ICONS: Readonly<Record<NoticeTone, string>> = {
  failure: 'exclamationmark.octagon.fill',
  warning: 'exclamationmark.triangle.fill',
  success: 'checkmark.circle.fill',
  info: 'info.circle.fill',
};

export const NOTICE_DEFAULT_LIFETIME_MS = 10_000;
export const NOTICES_SHOWN = 3;
/** Dragging a notice up by more than this dismisses it. */
export const NOTICE_DISMISS_DRAG_PX = 30;
const NOTICE_DRAG_LIMIT_PX = 160;

interface NoticeChipProps {
  readonly notice: NoticeView;
  readonly held: boolean;
}

export function NoticeChip({ notice, held }: NoticeChipProps) {
  const t = useTranslate();
  const lifetime = notice.lifetime === undefined ? NOTICE_DEFAULT_LIFETIME_MS : notice.lifetime;
  useTimeout(notice.dismiss, held ? null : lifetime, [notice.raise, notice.id]);

  const [drag, setDrag] = useState(0);
  const start = useRef<number | null>(null);
  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if ((event.target as HTMLElement).closest('button')) return;
    start.current = event.clientY;
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (start.current === null) return;
    setDrag(Math.max(-NOTICE_DRAG_LIMIT_PX, Math.min(0, event.clientY - start.current)));
  };
  const onPointerEnd = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (start.current === null) return;
    const moved = event.clientY - start.current;
    start.current = null;
    setDrag(0);
    if (moved < -NOTICE_DISMISS_DRAG_PX) notice.dismiss();
  };

  return (
    <div
      className="ov-notice-chip"
      data-tone={notice.tone}
      data-testid={`notice.${notice.id}`}
      style={drag ? { transform: `translateY(${drag}px)` } : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={() => {
        start.current = null;
        setDrag(0);
      }}
    >
      <Icon name={NOTICE_TONE_ICONS[notice.tone]} className="ov-notice-chip__icon" />
      <div className="ov-notice-chip__text">
        <div className="ov-notice-chip__title">{notice.title}</div>
        {notice.message && <div className="ov-notice-chip__message">{notice.message}</div>}
      </div>
      {notice.action && (
        <button type="button" className="ov-notice-chip__action" data-testid={`notice.${notice.id}.action`} onClick={notice.action.perform}>
          {notice.action.title}
        </button>
      )}
      <button
        type="button"
        className="ov-notice-chip__dismiss"
        data-testid={`notice.${notice.id}.dismiss`}
        aria-label={t('error.dismiss')}
        onClick={notice.dismiss}
      >
        <Icon name="xmark" />
      </button>
    </div>
  );
}

export interface NoticeStackProps {
  readonly notices: readonly NoticeView[];
  /** While paused no notice expires. */
  readonly paused?: boolean;
}

/** The first three notices; the rest wait for a place. None expires while the stack is paused,
 *  under the pointer or holding the focus, so a notice being read or acted on stays. */
export function NoticeStack({ notices, paused = false }: NoticeStackProps) {
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const stack = useRef<HTMLDivElement>(null);
  const held = paused || hovered || focused;

  // The web view sends no focusout for a focused element that is removed, so the hold is also let go when
  // the focus is found outside the stack after any change inside it.
  useEffect(() => {
    const element = stack.current;
    if (!focused || !element) return undefined;
    const release = () => {
      if (!element.contains(element.ownerDocument.activeElement)) setFocused(false);
    };
    const observer = new MutationObserver(release);
    observer.observe(element, { childList: true, subtree: true, attributes: true });
    release();
    return () => observer.disconnect();
  }, [focused]);

  return (
    <div
      ref={stack}
      className="ov-notice-stack"
      aria-live="polite"
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      {notices.slice(0, NOTICES_SHOWN).map((notice) => (
        <NoticeChip key={notice.id} notice={notice} held={held} />
      ))}
    </div>
  );
}
