import {
  useEffect,
  useId,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import { useTranslate } from '../../i18n/provider';
import { Button } from './buttons';
import { classNames } from '../motion';
import { useModalLayer } from './modal-layer';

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

type SheetName = { readonly title: ReactNode; readonly label?: string } | { readonly title?: undefined; readonly label: string };

export type BottomSheetProps = SheetName & {
  readonly testId: string;
  readonly open: boolean;
  readonly material?: 'surface' | 'glass';
  readonly detent?: SheetDetent;
  readonly onDetentChange?: (detent: SheetDetent) => void;
  readonly onDismiss: () => void;
  /** What the handle is called at a detent (by default it is named as a height control). */
  readonly handleLabel?: (detent: SheetDetent) => string;
  readonly children?: ReactNode;
};

const DETENT_KEYS: Readonly<Record<string, (index: number) => number>> = {
  ArrowUp: (index) => index + 1,
  ArrowRight: (index) => index + 1,
  ArrowDown: (index) => index - 1,
  ArrowLeft: (index) => index - 1,
  Home: () => 0,
  End: () => DETENTS.length - 1,
};

/** A modal sheet: named by its title (or label), it moves the focus in when it opens, keeps Tab inside,
 *  gives the focus back when it closes, and one Escape closes only the top sheet. Its handle is dragged, or
 *  moved between the detents from the keyboard as a slider. */
export function BottomSheet({
  testId,
  open,
  title,
  label,
  material = 'surface',
  detent: controlled,
  onDetentChange,
  onDismiss,
  handleLabel,
  children,
}: BottomSheetProps) {
  const t = useTranslate();
  const titleId = useId();
  const dialog = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const scrim = useRef<HTMLDivElement>(null);
  const [own, setOwn] = useState<SheetDetent>('medium');
  const detent = controlled ?? own;
  const drag = useRef<{ y: number; lastY: number; lastTime: number; velocity: number } | null>(null);
  const [offset, setOffset] = useState(0);

  useModalLayer(dialog, open, { initialFocus: body, onEscape: onDismiss });
  // A press on the scrim itself, not on the sheet, dismisses; Escape is its keyboard equivalent.
  const latestDismiss = useRef(onDismiss);
  useEffect(() => {
    latestDismiss.current = onDismiss;
  });
  useEffect(() => {
    const scrimElement = scrim.current;
    if (!open || !scrimElement) return undefined;
    const onScrimClick = (event: MouseEvent) => {
      if (event.target === scrimElement) latestDismiss.current();
    };
    scrimElement.addEventListener('click', onScrimClick);
    return () => scrimElement.removeEventListener('click', onScrimClick);
  }, [open]);

  if (!open) return null;

  const change = (next: SheetDetent) => {
    if (next === detent) return;
    setOwn(next);
    onDetentChange?.(next);
  };

  const onHandleKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const step = DETENT_KEYS[event.key];
    if (!step) return;
    event.preventDefault();
    const index = Math.max(0, Math.min(DETENTS.length - 1, step(DETENTS.indexOf(detent))));
    change(DETENTS[index]!);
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
    <div ref={scrim} className="ov-bottom-sheet__scrim">
      <div
        ref={dialog}
        className={classNames('ov-bottom-sheet', `ov-bottom-sheet--${material}`)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : undefined}
        aria-label={title ? undefined : label}
        tabIndex={-1}
        data-testid={testId}
        data-detent={detent}
        style={{ height }}
      >
        <div
          className="ov-bottom-sheet__handle"
          role="slider"
          tabIndex={0}
          aria-label={handleLabel?.(detent) ?? t('common.sheet.resize')}
          aria-orientation="vertical"
          aria-valuemin={0}
          aria-valuemax={DETENTS.length - 1}
          aria-valuenow={DETENTS.indexOf(detent)}
          data-testid={`${testId}.handle`}
          onKeyDown={onHandleKeyDown}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={() => {
            drag.current = null;
            setOffset(0);
          }}
        />
        {title && (
          <div id={titleId} className="ov-bottom-sheet__title ov-text-headline">
            {title}
          </div>
        )}
        <div ref={body} className="ov-bottom-sheet__body">
          {children}
        </div>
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
  /** The editor's name, its placeholder, an example under it, and the line count's text. */
  readonly editorLabel?: string;
  readonly placeholder?: string;
  readonly example?: ReactNode;
  readonly lineCount?: (lines: number) => string;
  readonly readClipboard: () => Promise<string>;
  readonly onConfirm: (text: string) => void;
  readonly onCancel: () => void;
}

/** Lines of a text as an editor shows them: none while empty. */
export const editorLines = (text: string) => (text === '' ? 0 : text.split('\n').length);

export function PasteSheet({
  testId,
  open,
  title,
  confirmLabel,
  initialText = '',
  editorLabel,
  placeholder,
  example,
  lineCount,
  readClipboard,
  onConfirm,
  onCancel,
}: PasteSheetProps) {
  const t = useTranslate();
  const [text, setText] = useState(initialText);
  // Whether the clipboard holds text: 'unknown' where the web view lets it be read only on a press.
  const [clipboard, setClipboard] = useState<'text' | 'empty' | 'unknown'>('unknown');
  const gutter = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (open) setText(initialText);
  }, [open, initialText]);
  useEffect(() => {
    // The paste action is left out when the clipboard is known to hold no text.
    if (!open) return undefined;
    let current = true;
    readClipboard().then(
      (held) => current && setClipboard(held.trim() !== '' ? 'text' : 'empty'),
      () => current && setClipboard('unknown'),
    );
    return () => {
      current = false;
    };
  }, [open, readClipboard]);
  const paste = async () => {
    try {
      setText(await readClipboard());
    } catch {
      // An unreadable clipboard leaves the text as it was; the user can still type or paste.
    }
  };
  const lines = editorLines(text);
  return (
    <BottomSheet testId={testId} open={open} title={title} onDismiss={onCancel} detent="expanded">
      <div className="ov-paste-sheet">
        <div className="ov-paste-sheet__frame">
          <div ref={gutter} className="ov-paste-sheet__gutter ov-text-mono" aria-hidden="true">
            {Array.from({ length: Math.max(1, lines) }, (_, index) => (
              <div key={index}>{index + 1}</div>
            ))}
          </div>
          <textarea
            className="ov-paste-sheet__editor ov-text-mono"
            data-testid={`${testId}.text`}
            aria-label={editorLabel}
            placeholder={placeholder}
            value={text}
            wrap="off"
            spellCheck={false}
            autoCorrect="off"
            autoCapitalize="off"
            autoComplete="off"
            onScroll={(event) => {
              if (gutter.current) gutter.current.scrollTop = event.currentTarget.scrollTop;
            }}
            onChange={(event) => setText(event.currentTarget.value)}
          />
        </div>
        {lineCount && (
          <p className="ov-paste-sheet__count" data-testid={`${testId}.count`}>
            {lineCount(lines)}
          </p>
        )}
        {example && <p className="ov-paste-sheet__example ov-text-mono">{example}</p>}
        <div className="ov-paste-sheet__actions">
          {clipboard !== 'empty' && (
            <Button testId={`${testId}.paste`} tier="tertiary" icon="doc.on.clipboard" onClick={() => void paste()}>
              {t('common.pasteFromClipboard')}
            </Button>
          )}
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
