import { Button } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { Wizard } from '../../store/slices/own-servers';
import { HostKeyDisplay } from './HostKeyDisplay';

/** The engine asks, during a deployment, whether to trust the server's host key. */
export function HostKeyStep({ hostKey }: { readonly hostKey: NonNullable<Wizard['hostKey']> }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  return (
    <div className="ov-wizard__body">
      <p>{t('serverDeploy.hostKey.detail')}</p>
      <HostKeyDisplay fingerprint={hostKey.fingerprint} algorithm={hostKey.algorithm} />
      <div className="ov-wizard__actions">
        <Button testId="ownServers.hostKey.reject" tier="secondary" onClick={() => dispatch({ type: 'ownServers.hostKeyRejected' })}>
          {t('common.cancel')}
        </Button>
        <Button testId="ownServers.hostKey.accept" data-autofocus="true" onClick={() => dispatch({ type: 'ownServers.hostKeyAccepted' })}>
          {t('serverDeploy.hostKey.accept')}
        </Button>
      </div>
    </div>
  );
}
