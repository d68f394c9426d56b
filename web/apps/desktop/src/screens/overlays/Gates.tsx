import { Button } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { ModalFrame } from './ModalFrame';

export function MaintenanceGate({ message }: { readonly message: string | null }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  return (
    <ModalFrame
      testId="gate.maintenance"
      kind="gate"
      title={t('home.connectBlocked.maintenance')}
      message={message ?? t('common.error.unavailable')}
    >
      <div className="ov-modal__actions">
        <Button testId="gate.maintenance.retry" data-autofocus="true" onClick={() => dispatch({ type: 'bootstrap.retryRequested' })}>
          {t('common.retry')}
        </Button>
        <Button testId="gate.maintenance.quit" tier="secondary" onClick={() => dispatch({ type: 'shell.quitRequested' })}>
          {t('update.action.quit')}
        </Button>
      </div>
    </ModalFrame>
  );
}

export function NetworkBlockedGate() {
  const t = useTranslate();
  const dispatch = useDispatch();
  return (
    <ModalFrame testId="gate.networkBlocked" kind="gate" title={t('home.blocked.title')} message={t('home.blocked.message')}>
      <div className="ov-modal__actions">
        <Button
          testId="gate.networkBlocked.retry"
          data-autofocus="true"
          onClick={() => dispatch({ type: 'connection.serviceRetryRequested' })}
        >
          {t('home.blocked.action')}
        </Button>
        <Button
          testId="gate.networkBlocked.disarm"
          tier="tertiary"
          emphasis="danger"
          onClick={() => dispatch({ type: 'connection.disarmRequested' })}
        >
          {t('settings.killSwitch.off')}
        </Button>
      </div>
    </ModalFrame>
  );
}
