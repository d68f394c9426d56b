import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { useTranslate } from '../../i18n/provider';
import { Button } from './buttons';
import { classNames } from '../motion';

export type SheetDetent = 'collapsed' | 'medium' | 'expanded';

const DETENTS: readonly SheetDetent[] = ['collapsed', 'medium', 'expanded'];
/** Share of the available height; collapsed takes its content's own height. */
export const DETENT_HEIGHT: Readonly<Record<Exclude<SheetDetent, 'collapsed'>, number>> = { medium: 0.58, expanded: 0.88 };
const IGNORED_DRAG_PX = 8;
const STEP_PX = 42;
const VELOCITY_PROJECTION = 0.15;

/** The detent after a vertical drag: offset and velocity (px/s) downward positive. */
export function detentAfterDrag(detent: SheetDetent, offset: number, velocity: number): SheetDetent {
  if (Math.abs(offset) < IGNORED_DRAG_PX) return detent;
  const projected = offset + VELOCITY_PROJECTION * velocity;
  const index = DETENTS.indexOf(detent);
  if (projected < -STEP_PX) return DETENTS[Math.min(index + 1, DETENTS.length - 1)]!;
  if (projected > STEP_PX) return DETENTS[Math.max(index - 1, 0)]!;
  return detent;
}

export interface BottomSheetProps {
  readonly testId: string;
  readonly open: boolean;
  readonly title?: ReactNode;
  readonly material?: 'surface' | 'glass';
  readonly detent?: SheetDetent;
  readonly onDetentChange?: (detent: SheetDetent) => void;
  readonly onDismiss: () => void;
  readonly children?: ReactNode;
}

export function BottomSheet({ testId, open, title, material = 'surface', detent: controlled, onDetentChange, onDismiss, children }: BottomSheetProps) {
  const [own, setOwn] = useState<SheetDetent>('medium');
  const detent = controlled ?? own;
  const drag = useRef<{ y: number; lastY: number; lastTime: number; velocity: number } | null>(null);
  const [offset, setOffset] = useState(0);

  useEffect(() => {
    if (!open) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onDismiss();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open, onDismiss]);

  if (!open) return null;

  const change = (next: SheetDetent) => {
    if (next === detent) return;
    setOwn(next);
    onDetentChange?.(next);
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    drag.current = { y: event.clientY, lastY: event.clientY, lastTime: event.timeStamp, velocity: 0 };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current) return;
    const elapsed = event.timeStamp - current.lastTime;
    if (elapsed > 0) current.velocity = ((event.clientY - current.lastY) / elapsed) * 1000;
    current.lastY = event.clientY;
    current.lastTime = event.timeStamp;
    setOffset(event.clientY - current.y);
  };
  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current) return;
    drag.current = null;
    setOffset(0);
    change(detentAfterDrag(detent, event.clientY - current.y, current.velocity));
  };

  const height = detent === 'collapsed' ? undefined : `calc(${DETENT_HEIGHT[detent] * 100}% - ${offset}px)`;
  return (
    <div className="ov-bottom-sheet__scrim" onClick={onDismiss}>
      <div
        className={classNames('ov-bottom-sheet', `ov-bottom-sheet--${material}`)}
        role="dialog"
        aria-modal="true"
        data-testid={testId}
        data-detent={detent}
        style={{ height }}
        onClick={(event) => event.stopPropagation()}
      >
        <div
          className="ov-bottom-sheet__handle"
          data-testid={`${testId}.handle`}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={() => {
            drag.current = null;
            setOffset(0);
          }}
        />
        {title && <div className="ov-bottom-sheet__title ov-text-headline">{title}</div>}
        <div className="ov-bottom-sheet__body">{children}</div>
      </div>
    </div>
  );
}

export interface PasteSheetProps {
  readonly testId: string;
  readonly open: boolean;
  readonly title: ReactNode;
  readonly confirmLabel?: string;
  readonly initialText?: string;
  readonly readClipboard: () => Promise<string>;
  readonly onConfirm: (text: string) => void;
  readonly onCancel: () => void;
}

export function PasteSheet({ testId, open, title, confirmLabel, initialText = '', readClipboard, onConfirm, onCancel }: PasteSheetProps) {
  const t = useTranslate();
  const [text, setText] = useState(initialText);
  useEffect(() => {
    if (open) setText(initialText);
  }, [open, initialText]);
  const paste = async () => {
    try {
      setText(await readClipboard());
    } catch {
      // An unreadable clipboard leaves the text as it was; the user can still type or paste.
    }
  };
  return (
    <BottomSheet testId={testId} open={open} title={title} onDismiss={onCancel} detent="expanded">
      <div className="ov-paste-sheet">
        <textarea
          className="ov-paste-sheet__editor ov-text-mono"
          data-testid={`${testId}.text`}
          value={text}
          spellCheck={false}
          onChange={(event) => setText(event.currentTarget.value)}
        />
        <div className="ov-paste-sheet__actions">
          <Button testId={`${testId}.paste`} tier="tertiary" icon="doc.on.clipboard" onClick={() => void paste()}>
            {t('common.pasteFromClipboard')}
          </Button>
          <Button testId={`${testId}.cancel`} tier="secondary" onClick={onCancel}>
            {t('common.cancel')}
          </Button>
          <Button testId={`${testId}.confirm`} disabled={text.trim() === ''} onClick={() => onConfirm(text)}>
            {confirmLabel ?? t('common.confirm')}
          </Button>
        </div>
      </div>
    </BottomSheet>
  );
}
