import { Button } from '../../design';
import { useTranslate } from '../../i18n';
import { findLocation, locationLabel } from '../../store/records/location';
import { useDispatch, useSelector } from '../../store/hooks';
import type { Confirmation } from '../../store/shell/notices';
import type { AppState } from '../../store/state';
import { ModalFrame } from './ModalFrame';

export interface QuestionProps {
  readonly testId: string;
  readonly title: string;
  readonly message: string;
  readonly confirmLabel: string;
  readonly destructive: boolean;
  readonly onCancel: () => void;
  readonly onConfirm: () => void;
}

/** A yes-or-no question over the main screens; Cancel takes the focus, so a stray Enter never confirms. */
export function Question({ testId, title, message, confirmLabel, destructive, onCancel, onConfirm }: QuestionProps) {
  const t = useTranslate();
  return (
    <ModalFrame testId={testId} kind="dialog" title={title} message={message} onEscape={onCancel}>
      <div className="ov-modal__actions">
        <Button testId={`${testId}.cancel`} tier="secondary" data-autofocus="true" onClick={onCancel}>
          {t('common.cancel')}
        </Button>
        <Button
          testId={`${testId}.confirm`}
          tier={destructive ? 'tertiary' : 'primary'}
          emphasis={destructive ? 'danger' : 'neutral'}
          onClick={onConfirm}
        >
          {confirmLabel}
        </Button>
      </div>
    </ModalFrame>
  );
}

export function ConfirmationDialog({ confirmation }: { readonly confirmation: Confirmation }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  return (
    <Question
      testId="confirmation"
      title={t(confirmation.titleKey)}
      message={t(confirmation.messageKey, confirmation.messageArgs)}
      confirmLabel={t(confirmation.confirmKey)}
      destructive={confirmation.destructive}
      onCancel={() => dispatch({ type: 'shell.confirmationDismissed' })}
      onConfirm={() => dispatch({ type: 'shell.confirmationAccepted' })}
    />
  );
}

/** A location's name with its country; an id the lists do not know shows itself. */
function placeName(state: AppState, id: string): string {
  const location = findLocation(state.catalog.locations, state.ownServers.servers ?? [], id);
  return location ? locationLabel(location, true) || id : id;
}

export function ReconnectDialog({ currentId, targetId }: { readonly currentId: string; readonly targetId: string }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const current = useSelector((state) => placeName(state, currentId));
  const target = useSelector((state) => placeName(state, targetId));
  const dismiss = () => dispatch({ type: 'connection.reconnectDismissed' });
  return (
    <ModalFrame testId="reconnect" kind="dialog" title={t('home.reconnect.title')} message={t('home.reconnect.message')} onEscape={dismiss}>
      {/* One place a line: the prefixes read as labels in every language, never as one stitched sentence. */}
      <p className="ov-modal__line ov-modal__places" data-testid="reconnect.places">
        <span>
          {t('locations.reconnect.message.currentPrefix')} <strong>{current}</strong>
        </span>{' '}
        <span>
          {t('locations.reconnect.message.targetPrefix')} <strong>{target}</strong>
        </span>
      </p>
      <div className="ov-modal__actions">
        <Button testId="reconnect.cancel" tier="secondary" data-autofocus="true" onClick={dismiss}>
          {t('common.cancel')}
        </Button>
        <Button testId="reconnect.confirm" onClick={() => dispatch({ type: 'connection.reconnectConfirmed' })}>
          {t('home.reconnect.confirm')}
        </Button>
      </div>
    </ModalFrame>
  );
}
