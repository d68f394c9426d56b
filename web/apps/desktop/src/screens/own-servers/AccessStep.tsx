import { useRef, useState } from 'react';
import { AdvisoryNotice, Button, Spinner, TextField } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { clearPendingCredential, keepPendingCredential, peekPendingCredential, type Credential } from '../../store/pending-credential';
import { accessReady } from '../../store/records/own-server';
import { hostKeyQuestion, type OwnServersSlice } from '../../store/slices/own-servers';
import { CredentialEntry, type CredentialHandle } from './CredentialEntry';
import { failureText } from './texts';
import { ProbePanel } from './ProbePanel';

/** The first step: where the server is and how to sign in to it, checked by a probe before the plan. */
export function AccessStep({ slice, onClose }: { readonly slice: OwnServersSlice; readonly onClose: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const wizard = slice.wizard;
  const entry = useRef<CredentialHandle>(null);
  const [open, setOpen] = useState(true);

  const probe = wizard.probe;
  const running = probe?.running === true;
  const ready = accessReady(wizard) && !running;
  const question = hostKeyQuestion(wizard);
  const reached = probe !== null && !probe.running && !probe.failure && probe.signedIn.status === 'passed';
  const showCheck = slice.probeSupported && !reached;

  const credential = (): Credential | null => {
    const taken = entry.current?.take() ?? null;
    const obtained = taken ?? (entry.current?.touched() ? null : peekPendingCredential());
    if (!obtained) {
      setOpen(true);
      entry.current?.demand();
      return null;
    }
    keepPendingCredential(obtained);
    return obtained;
  };

  const runProbe = () => {
    if (!credential()) return;
    setOpen(false);
    dispatch({ type: 'ownServers.probeRequested' });
  };

  const proceed = () => {
    if (!credential()) return;
    dispatch({ type: 'ownServers.wizardStepChanged', step: 'choosePlan' });
  };

  // Editing what the credential was checked against forgets the credential; the slice drops the probe under way.
  const edit = (action: Parameters<typeof dispatch>[0]) => {
    clearPendingCredential();
    entry.current?.clear();
    dispatch(action);
  };

  const signInFailed = probe?.signedIn.status === 'failed';
  return (
    <div className="ov-wizard__body">
      {wizard.failure && (
        <AdvisoryNotice tone="warning">
          <span data-testid="ownServers.access.failure">{failureText(wizard.failure, i18n)}</span>
        </AdvisoryNotice>
      )}
      <details className="ov-disclosure" open={open} onToggle={(event) => setOpen((event.target as HTMLDetailsElement).open)}>
        <summary data-testid="ownServers.access.section">
          {t('serverDeploy.desktopAccess.credentialLabel')}
          {!open && wizard.address && <span className="ov-disclosure__value">{wizard.address}</span>}
        </summary>
        <div className="ov-wizard__fields">
          <TextField
            testId="ownServers.access.address"
            label={t('serverDeploy.access.address')}
            value={wizard.address}
            disabled={running}
            onChange={(value) => edit({ type: 'ownServers.addressChanged', value })}
          />
          <TextField
            testId="ownServers.access.port"
            label={t('serverDeploy.plan.port')}
            placeholder="22"
            value={wizard.sshPort}
            disabled={running}
            onChange={(value) => edit({ type: 'ownServers.sshPortChanged', value })}
          />
          <CredentialEntry
            ref={entry}
            testId="ownServers.access.credential"
            disabled={running}
            invalid={signInFailed}
            onEdited={clearPendingCredential}
            onSubmit={() => (ready ? (showCheck ? runProbe() : proceed()) : undefined)}
            leading={
              <TextField
                testId="ownServers.access.user"
                label={t('serverDeploy.desktopAccess.user')}
                value={wizard.sshUser}
                disabled={running}
                onChange={(sshUser) => edit({ type: 'ownServers.sshUserChanged', sshUser })}
              />
            }
          />
          <p className="ov-wizard__note">{t('serverDeploy.desktopAccess.privacy')}</p>
        </div>
      </details>
      {probe && (!open || probe.failure || wizard.hostKeyDeclined) && (
        <ProbePanel probe={probe} declined={wizard.hostKeyDeclined} question={question} trusted={wizard.hostKeyTrusted} />
      )}
      <div className="ov-wizard__actions">
        {question ? (
          <>
            <Button
              testId="ownServers.access.decline"
              tier="secondary"
              emphasis="danger"
              onClick={() => {
                clearPendingCredential();
                dispatch({ type: 'ownServers.probeHostKeyDeclined' });
                setOpen(true);
              }}
            >
              {t('serverDeploy.access.hostKeyDecline')}
            </Button>
            <Button
              testId="ownServers.access.trust"
              data-autofocus="true"
              onClick={() => {
                dispatch({ type: 'ownServers.probeHostKeyTrusted', fingerprint: probe!.fingerprint });
                runProbe();
              }}
            >
              {t('serverDeploy.hostKey.accept')}
            </Button>
          </>
        ) : (
          <>
            <Button testId="ownServers.access.cancel" tier="secondary" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            {showCheck && ready && (
              <Button testId="ownServers.access.skip" tier="tertiary" onClick={proceed}>
                {t('ownFlow.skipCheck')}
              </Button>
            )}
            {!showCheck && slice.probeSupported && (
              <Button testId="ownServers.access.checkAgain" tier="tertiary" disabled={!ready} onClick={runProbe}>
                {t('serverDeploy.access.checkAgain')}
              </Button>
            )}
            <Button testId="ownServers.access.primary" disabled={!ready} onClick={() => (showCheck ? runProbe() : proceed())}>
              {running ? <Spinner size="small" /> : null}
              {t(showCheck ? 'serverDeploy.access.check' : 'serverDeploy.access.continue')}
            </Button>
          </>
        )}
      </div>
    </div>
  );
}
