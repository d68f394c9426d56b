import { useEffect, useRef } from 'react';
import { Button } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { useEscape } from './use-escape';

const selectConfirmation = (state: AppState) => state.shell.confirmation;

/**
 * The one confirmation the shell holds, over everything else: Cancel takes the focus, so a stray Enter never
 * confirms a destructive request; Escape dismisses; the focus goes back where it was once it closes.
 */
export function ConfirmationDialog() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const confirmation = useSelector(selectConfirmation);
  const cancel = useRef<HTMLButtonElement>(null);
  const returnTo = useRef<HTMLElement | null>(null);
  const open = confirmation !== null;
  const dialog = useEscape<HTMLDivElement>(() => dispatch({ type: 'shell.confirmationDismissed' }));

  useEffect(() => {
    if (!open) return undefined;
    returnTo.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    cancel.current?.focus();
    return () => returnTo.current?.focus();
  }, [open]);

  // Update installs have their own panel.
  if (!confirmation || confirmation.confirm.type === 'update.applyConfirmed') return null;
  const args = confirmation.messageArgs
    ? Object.fromEntries(Object.entries(confirmation.messageArgs).map(([name, value]) => [name, String(value)]))
    : undefined;
  return (
    <div className="ov-confirmation__scrim">
      <div
        className="ov-confirmation"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="confirmation.title"
        aria-describedby="confirmation.message"
        data-testid="confirmation"
        data-destructive={confirmation.destructive || undefined}
        ref={dialog}
      >
        <h2 id="confirmation.title" className="ov-confirmation__title">
          {t(confirmation.titleKey)}
        </h2>
        <p id="confirmation.message" className="ov-confirmation__message">
          {t(confirmation.messageKey, args)}
        </p>
        <div className="ov-confirmation__actions">
          <button
            ref={cancel}
            type="button"
            className="ov-button ov-button--secondary"
            data-tier="secondary"
            data-testid="confirmation.cancel"
            onClick={() => dispatch({ type: 'shell.confirmationDismissed' })}
          >
            <span className="ov-button__label">{t('common.cancel')}</span>
          </button>
          <Button
            testId="confirmation.confirm"
            tier={confirmation.destructive ? 'tertiary' : 'primary'}
            emphasis={confirmation.destructive ? 'danger' : 'neutral'}
            onClick={() => dispatch({ type: 'shell.confirmationAccepted' })}
          >
            {t(confirmation.confirmKey)}
          </Button>
        </div>
      </div>
    </div>
  );
}
