import { useEffect, useId, useRef } from 'react';
import { createPortal } from 'react-dom';
import { Button } from '../../design';
import { useTranslate } from '../../i18n';
import { useEscape } from './use-escape';

export interface ConfirmDialogProps {
  readonly testId: string;
  readonly title: string;
  readonly message: string;
  readonly confirmLabel: string;
  readonly destructive: boolean;
  readonly onCancel: () => void;
  readonly onConfirm: () => void;
}

/**
 * A question over the whole window, outside the screens that the shell makes inert while it is open. Cancel
 * takes the focus, so a stray Enter never confirms a destructive request; Escape cancels; the focus goes back
 * where it was once it closes.
 */
export function ConfirmDialog({ testId, title, message, confirmLabel, destructive, onCancel, onConfirm }: ConfirmDialogProps) {
  const t = useTranslate();
  const ids = useId();
  const cancel = useRef<HTMLButtonElement>(null);
  const dialog = useEscape<HTMLDivElement>(onCancel);
  useEffect(() => {
    const returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    cancel.current?.focus();
    return () => returnTo?.focus();
  }, []);
  return createPortal(
    <div className="ov-confirmation__scrim">
      <div
        ref={dialog}
        className="ov-confirmation"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={`${ids}title`}
        aria-describedby={`${ids}message`}
        data-testid={testId}
        data-destructive={destructive || undefined}
      >
        <h2 id={`${ids}title`} className="ov-confirmation__title">
          {title}
        </h2>
        <p id={`${ids}message`} className="ov-confirmation__message">
          {message}
        </p>
        <div className="ov-confirmation__actions">
          <button ref={cancel} type="button" className="ov-button ov-button--secondary" data-testid={`${testId}.cancel`} onClick={onCancel}>
            <span className="ov-button__label">{t('common.cancel')}</span>
          </button>
          <Button testId={`${testId}.confirm`} tier={destructive ? 'tertiary' : 'primary'} emphasis={destructive ? 'danger' : 'neutral'} onClick={onConfirm}>
            {confirmLabel}
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
