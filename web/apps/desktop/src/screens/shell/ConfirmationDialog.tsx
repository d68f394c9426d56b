import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { ConfirmDialog } from './ConfirmDialog';

const selectConfirmation = (state: AppState) => state.shell.confirmation;

/** The one confirmation the shell holds: revoking a device, deleting the account, signing out, quitting… */
export function ConfirmationDialog() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const confirmation = useSelector(selectConfirmation);
  // Update installs have their own panel.
  if (!confirmation || confirmation.confirm.type === 'update.applyConfirmed') return null;
  const args = confirmation.messageArgs
    ? Object.fromEntries(Object.entries(confirmation.messageArgs).map(([name, value]) => [name, String(value)]))
    : undefined;
  return (
    <ConfirmDialog
      testId="confirmation"
      title={t(confirmation.titleKey)}
      message={t(confirmation.messageKey, args)}
      confirmLabel={t(confirmation.confirmKey)}
      destructive={confirmation.destructive}
      onCancel={() => dispatch({ type: 'shell.confirmationDismissed' })}
      onConfirm={() => dispatch({ type: 'shell.confirmationAccepted' })}
    />
  );
}
