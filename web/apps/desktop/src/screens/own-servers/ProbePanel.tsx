import { AdvisoryNotice } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { type ProbeState } from '../../store/slices/own-servers';
import { HostKeyDisplay } from './HostKeyDisplay';
import { failureText } from './texts';

const CHECKS = [
  ['resolved', 'serverDeploy.access.checkResolved'],
  ['portOpen', 'serverDeploy.access.checkPort'],
  ['signedIn', 'serverDeploy.access.checkSignedIn'],
] as const;

/** What the probe found: the three checks, advice on the first that failed, the host key and what is installed. */
export function ProbePanel({
  probe,
  declined,
  question,
  trusted,
}: {
  readonly probe: ProbeState;
  readonly declined: boolean;
  readonly question: boolean;
  readonly trusted: string;
}) {
  const t = useTranslate();
  const i18n = useI18n();
  if (probe.failure) {
    return (
      <div className="ov-probe" data-testid="ownServers.probe" data-outcome="failed">
        <AdvisoryNotice tone="warning">{failureText(probe.failure, i18n)}</AdvisoryNotice>
      </div>
    );
  }
  const statuses = CHECKS.map(([check]) => probe[check].status);
  const firstFailed = statuses.indexOf('failed');
  const allPassed = statuses.every((status) => status === 'passed');
  const firstOpen = statuses.findIndex((status) => status !== 'passed');
  const elapsed = Math.max(0, ...CHECKS.filter(([check]) => probe[check].status === 'passed').map(([check]) => probe[check].elapsedMs));
  let advice: string | null = null;
  if (allPassed) {
    if (probe.platform && !probe.platform.supported) advice = 'serverDeploy.access.probe.advicePlatform';
    else if (probe.platform && !probe.platform.elevated) advice = 'serverDeploy.access.probe.adviceRoot';
  } else if (firstFailed >= 0) {
    advice =
      firstFailed === 0
        ? 'serverDeploy.access.probe.adviceAddress'
        : firstFailed === 1
          ? 'serverDeploy.access.probe.advicePort'
          : probe.code === 'E_HOST_KEY_CHANGED'
            ? 'serverDeploy.access.probe.adviceHostKey'
            : probe.code === 'E_HOST_AUTH_REFUSED'
              ? 'serverDeploy.access.probe.adviceCredentials'
              : 'serverDeploy.access.probe.adviceSignIn';
  }
  const heading = declined
    ? 'serverDeploy.access.hostKeyDeclinedTitle'
    : !probe.running && probe.fingerprint !== ''
      ? 'serverDeploy.access.hostKeyAwaiting'
      : probe.running
        ? 'serverDeploy.access.probe.running'
        : allPassed
          ? 'serverDeploy.access.probe.reached'
          : 'serverDeploy.access.probe.stopped';
  const installation = probe.installation;
  return (
    <div className="ov-probe" data-testid="ownServers.probe" data-outcome={probe.running ? 'running' : allPassed ? 'reached' : 'stopped'}>
      <h3 className="ov-probe__heading">{t(heading)}</h3>
      <ul className="scene-stack ov-probe__checks">
        {CHECKS.map(([check, key], index) => {
          const status = probe[check].status;
          const shown =
            status === 'passed' || status === 'failed'
              ? status
              : probe.running && index === firstOpen && (firstFailed < 0 || firstFailed > index)
                ? 'running'
                : 'waiting';
          return (
            <li key={check} data-status={shown} data-testid={`ownServers.probe.${check}`}>
              <span className="ov-probe__glyph" aria-hidden="true">
                {shown === 'passed' ? '✓' : shown === 'failed' ? '✕' : shown === 'running' ? '…' : '·'}
              </span>
              <span>{t(key)}</span>
              {shown === 'waiting' && <span className="ov-probe__status">{t('serverDeploy.desktopAccess.waiting')}</span>}
            </li>
          );
        })}
      </ul>
      {allPassed && elapsed > 0 && <p className="ov-probe__elapsed">{t('serverDeploy.access.probe.elapsed', { p1: elapsed })}</p>}
      {advice && <p className="ov-probe__advice">{t(advice)}</p>}
      {question && (
        <div className="ov-probe__question">
          <h4>{t('serverDeploy.hostKey.title')}</h4>
          <p>{t('serverDeploy.hostKey.detail')}</p>
          <HostKeyDisplay fingerprint={probe.fingerprint} algorithm={probe.algorithm || null} />
        </div>
      )}
      {declined && <p>{t('serverDeploy.access.hostKeyDeclinedDetail')}</p>}
      {!question && !declined && allPassed && trusted !== '' && (
        <p className="ov-probe__confirmed" data-testid="ownServers.probe.confirmed">
          {t('serverDeploy.access.hostKeyConfirmed')} · <code>{trusted}</code>
        </p>
      )}
      {probe.platform && !probe.platform.supported && <p>{t('serverDeploy.client.unsupportedPlatform')}</p>}
      {installation && !probe.running && (
        <AdvisoryNotice
          tone={installation.installed || installation.residue ? 'warning' : 'info'}
          title={t(
            installation.installed
              ? 'serverDeploy.inspection.installedTitle'
              : installation.residue
                ? 'serverDeploy.inspection.leftoverTitle'
                : 'serverDeploy.inspection.emptyTitle',
          )}
        >
          {t(
            installation.installed
              ? 'serverDeploy.inspection.installedDetail'
              : installation.residue
                ? 'serverDeploy.inspection.leftoverDetail'
                : 'serverDeploy.inspection.emptyDetail',
          )}
        </AdvisoryNotice>
      )}
    </div>
  );
}
