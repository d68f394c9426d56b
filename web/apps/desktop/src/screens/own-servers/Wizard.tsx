import { useEffect, useRef, useState } from 'react';
import {
  AdvisoryNotice,
  Button,
  InlineError,
  Outcome,
  OutcomeSummaryRow,
  ProgressBar,
  SelectField,
  Spinner,
  TextField,
  ToggleRow,
} from '../../design';
import { useHost } from '../../host';
import { useI18n, useTranslate } from '../../i18n';
import { isUnsupported, toAppError } from '../../store/app-error';
import { useDispatch, useSelector } from '../../store/hooks';
import {
  clearPendingCredential,
  keepPendingCredential,
  peekPendingCredential,
  takePendingCredential,
  type Credential,
} from '../../store/pending-credential';
import {
  COVER_LEGENDS,
  DEFAULT_PROTOCOL,
  PROTOCOLS,
  TLS_FINGERPRINTS,
  accessReady,
  deploymentPlan,
  engineErrorRetryable,
  failedStage,
  failureKey,
  familyDefaults,
  isAmnezia,
  isCoverCapable,
  isReality,
  legendKey,
  mapCoverDns,
  mapProbe,
  mapRun,
  planParams,
  protocolTitle,
  runFailureCode,
  runProgress,
  runRetryable,
  runSummary,
  runningStage,
  tuningErrors,
  type OwnServerRun,
} from '../../store/records/own-server';
import { canCommand } from '../../store/slices/connection';
import {
  findServer,
  hostKeyQuestion,
  isShareable,
  transcriptAvailable,
  type OwnServersSlice,
  type ProbeState,
} from '../../store/slices/own-servers';
import type { AppState } from '../../store/state';
import { CredentialEntry, type CredentialHandle } from './CredentialEntry';
import { HostKeyDisplay } from './HostKeyDisplay';
import { ServerStack } from './ServerStack';
import { camelStage, failureText, stageTitle, textOr } from './texts';

const selectSlice = (state: AppState) => state.ownServers;
const selectConnection = (state: AppState) => state.connection;

// Past the last step of the rail: a deployed server lights every slab.
const STACK_ALL_DONE = 3;

const STEP_TITLES: Readonly<Record<string, string>> = {
  access: 'serverDeploy.access.title',
  choosePlan: 'serverDeploy.plan.title',
  confirmHostKey: 'serverDeploy.desktopAccess.hostKeyTitle',
  deploying: 'serverDeploy.deploying.title',
};

/** The frame's title and back action: back closes the wizard at the ends, returns to access from the plan. */
export function useWizardFrame(): { title: string; onBack: (() => void) | undefined } {
  const t = useTranslate();
  const dispatch = useDispatch();
  const wizard = useSelector(selectSlice).wizard;
  const reinstalling = wizard.redeployServerId !== null;
  const close = () => {
    clearPendingCredential();
    dispatch({ type: 'ownServers.wizardClosed' });
  };
  const backCloses = wizard.step === 'access' || wizard.step === 'outcome' || (wizard.step === 'choosePlan' && reinstalling);
  const onBack = backCloses
    ? close
    : wizard.step === 'choosePlan' && !wizard.busy
      ? () => dispatch({ type: 'ownServers.wizardStepChanged', step: 'access' })
      : undefined;
  return { title: t(reinstalling ? 'serverDeploy.erase.reinstallTitle' : 'ownFlow.setupSsh'), onBack };
}

/** The deployment wizard: access with its probe, the plan, the host-key question, progress and outcome. */
export function Wizard() {
  const t = useTranslate();
  const slice = useSelector(selectSlice);
  const dispatch = useDispatch();
  const wizard = slice.wizard;
  const run = slice.deployment && slice.deployment.serverId === wizard.serverId ? slice.deployment : null;
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => () => clearPendingCredential(), []);
  useEffect(() => {
    root.current?.closest('.ov-screen__body')?.scrollTo?.(0, 0);
    root.current
      ?.querySelector<HTMLElement>('[data-autofocus="true"], [data-testid="ownServers.access.address"]')
      ?.focus({ preventScroll: true });
  }, [wizard.step]);

  const close = () => {
    clearPendingCredential();
    dispatch({ type: 'ownServers.wizardClosed' });
  };
  const activeStep = wizard.step === 'access' ? 0 : wizard.step === 'choosePlan' ? 1 : 2;
  const stepTitle = wizard.step === 'deploying' && run?.operation === 'erase' ? 'serverDeploy.erase.inProgress' : STEP_TITLES[wizard.step];
  const failure =
    slice.actionFailure && slice.actionFailure.serverId !== null && slice.actionFailure.serverId === wizard.serverId
      ? slice.actionFailure
      : null;

  return (
    <div className="ov-wizard" data-testid="ownServers.wizard" data-step={wizard.step} ref={root}>
      {wizard.step !== 'outcome' && stepTitle && (
        <div className="ov-wizard__header">
          <div className="ov-wizard__heading">
            <div className="ov-wizard__heading-text">
              <span className="ov-wizard__label">{t('ownFlow.vps')}</span>
              <h2 className="ov-wizard__title">{t(stepTitle)}</h2>
              {wizard.step === 'access' && <p className="ov-wizard__detail">{t('serverDeploy.desktopAccess.detail')}</p>}
            </div>
            <ServerStack active={activeStep} />
          </div>
          <ol className="ov-wizard__rail" aria-label={t(stepTitle)}>
            {['ownFlow.accessStep', 'ownFlow.planStep', 'ownFlow.installStep'].map((key, index) => (
              <li
                key={key}
                data-active={index === activeStep ? 'true' : undefined}
                data-done={index < activeStep ? 'true' : undefined}
                aria-current={index === activeStep ? 'step' : undefined}
              >
                {t(key)}
              </li>
            ))}
          </ol>
        </div>
      )}
      {failure && (
        <InlineError testId="ownServers.wizard.failure" onDismiss={() => dispatch({ type: 'ownServers.actionFailureDismissed' })}>
          <WizardFailure error={failure.error} />
        </InlineError>
      )}
      {wizard.step === 'access' && <AccessStep slice={slice} onClose={close} />}
      {wizard.step === 'choosePlan' && <PlanStep slice={slice} onClose={close} />}
      {wizard.step === 'confirmHostKey' && wizard.hostKey && (
        <div className="ov-wizard__body">
          <p>{t('serverDeploy.hostKey.detail')}</p>
          <HostKeyDisplay fingerprint={wizard.hostKey.fingerprint} algorithm={wizard.hostKey.algorithm} />
          <div className="ov-wizard__actions">
            <Button testId="ownServers.hostKey.reject" tier="secondary" onClick={() => dispatch({ type: 'ownServers.hostKeyRejected' })}>
              {t('common.cancel')}
            </Button>
            <Button
              testId="ownServers.hostKey.accept"
              data-autofocus="true"
              onClick={() => dispatch({ type: 'ownServers.hostKeyAccepted' })}
            >
              {t('serverDeploy.hostKey.accept')}
            </Button>
          </div>
        </div>
      )}
      {wizard.step === 'deploying' && <ProgressStep run={run} />}
      {wizard.step === 'outcome' && <OutcomeStep slice={slice} run={run} onClose={close} />}
    </div>
  );
}

function WizardFailure({ error }: { readonly error: Parameters<typeof failureText>[0] }) {
  const i18n = useI18n();
  return <>{failureText(error, i18n)}</>;
}

function AccessStep({ slice, onClose }: { readonly slice: OwnServersSlice; readonly onClose: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const host = useHost();
  const dispatch = useDispatch();
  const wizard = slice.wizard;
  const entry = useRef<CredentialHandle>(null);
  const probeCounter = useRef(0);
  const mounted = useRef(true);
  const [open, setOpen] = useState(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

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

  const runProbe = async (fingerprint?: string) => {
    const cred = credential();
    if (!cred) return;
    const number = ++probeCounter.current;
    setOpen(false);
    dispatch({ type: 'ownServers.probeRequested' });
    const trusted = fingerprint ?? wizard.hostKeyTrusted;
    const request: Record<string, unknown> = {
      address: wizard.address.trim(),
      sshPort: wizard.sshPort.trim() === '' ? 0 : Number(wizard.sshPort.trim()),
      sshUser: wizard.sshUser.trim(),
      sshSecretOnce: cred.secret,
    };
    if (cred.passphrase) request.sshPassphraseOnce = cred.passphrase;
    if (trusted) request.hostKeyFingerprint = trusted;
    const current = () => mounted.current && number === probeCounter.current;
    try {
      const answer = await host.ownServerProbe(request);
      if (!current()) return;
      const result = mapProbe(answer.probe);
      if (result.signedIn.status === 'failed') clearPendingCredential();
      dispatch({ type: 'ownServers.probed', result });
    } catch (error) {
      if (!current()) return;
      if (isUnsupported(error)) dispatch({ type: 'ownServers.probeUnavailable' });
      else dispatch({ type: 'ownServers.probeFailed', error: toAppError(error) });
    }
  };

  const proceed = () => {
    if (!credential()) return;
    dispatch({ type: 'ownServers.wizardStepChanged', step: 'choosePlan' });
  };

  // Editing what the credential was checked against forgets it and the probe under way.
  const edit = (action: Parameters<typeof dispatch>[0]) => {
    clearPendingCredential();
    entry.current?.clear();
    probeCounter.current += 1;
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
            onSubmit={() => (ready ? void (showCheck ? runProbe() : proceed()) : undefined)}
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
                const fingerprint = probe!.fingerprint;
                dispatch({ type: 'ownServers.probeHostKeyTrusted', fingerprint });
                void runProbe(fingerprint);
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
              <Button testId="ownServers.access.checkAgain" tier="tertiary" disabled={!ready} onClick={() => void runProbe()}>
                {t('serverDeploy.access.checkAgain')}
              </Button>
            )}
            <Button testId="ownServers.access.primary" disabled={!ready} onClick={() => void (showCheck ? runProbe() : proceed())}>
              {running ? <Spinner size="small" /> : null}
              {t(showCheck ? 'serverDeploy.access.check' : 'serverDeploy.access.continue')}
            </Button>
          </>
        )}
      </div>
    </div>
  );
}

const CHECKS = [
  ['resolved', 'serverDeploy.access.checkResolved'],
  ['portOpen', 'serverDeploy.access.checkPort'],
  ['signedIn', 'serverDeploy.access.checkSignedIn'],
] as const;

function ProbePanel({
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

function PlanStep({ slice, onClose }: { readonly slice: OwnServersSlice; readonly onClose: () => void }) {
  const t = useTranslate();
  const i18n = useI18n();
  const host = useHost();
  const dispatch = useDispatch();
  const wizard = slice.wizard;
  const reinstalling = wizard.redeployServerId !== null;
  const protocolId = wizard.protocolId;
  const errors = tuningErrors(protocolId, wizard.tuning);
  const defaults = familyDefaults(protocolId);
  const tuning = wizard.tuning;
  const setTuning = (patch: Partial<typeof tuning>) => dispatch({ type: 'ownServers.tuningChanged', tuning: patch });
  const advancedInvalid = errors.includes('listenPort') || errors.includes('mtu');
  const primaryDisabled = wizard.busy || errors.length > 0 || (!reinstalling && !accessReady(wizard));

  const deploy = async () => {
    const plan = deploymentPlan(wizard);
    if (!plan) return;
    const credential = takePendingCredential();
    if (!credential) {
      dispatch({ type: 'ownServers.wizardStepChanged', step: 'access' });
      return;
    }
    dispatch({ type: 'ownServers.deployRequested', target: plan });
    const request: Record<string, unknown> = {
      ...planParams(plan),
      sshPort: plan.sshPort ?? 0,
      name: plan.name ?? '',
      sshSecretOnce: credential.secret,
    };
    if (credential.passphrase) request.sshPassphraseOnce = credential.passphrase;
    try {
      const answer = await host.ownServerDeploy(request);
      const run = mapRun(answer.deployment);
      if (run && run.runState === 'awaiting_host_key' && run.question) {
        dispatch({
          type: 'ownServers.hostKeyQuestioned',
          serverId: run.serverId,
          fingerprint: run.question.fingerprint,
          algorithm: run.question.algorithm,
        });
      } else {
        dispatch({ type: 'ownServers.deployAccepted', deployment: run });
      }
    } catch (error) {
      dispatch({ type: 'ownServers.deployRejected', error: toAppError(error) });
    }
  };

  const checkDns = async () => {
    dispatch({ type: 'ownServers.coverDnsRequested' });
    try {
      const answer = await host.ipcCall('ownserver.coverDns', { address: wizard.address.trim(), domain: wizard.coverDomain.trim() });
      dispatch({ type: 'ownServers.coverDnsAnswered', ...mapCoverDns(answer.coverDns) });
    } catch (error) {
      if (isUnsupported(error)) dispatch({ type: 'ownServers.coverDnsUnavailable' });
      else dispatch({ type: 'ownServers.coverDnsFailed', error: toAppError(error) });
    }
  };

  const detailProtocol =
    slice.detail?.server.id === wizard.redeployServerId
      ? protocolTitle(slice.detail?.protocol ?? slice.detail?.server.protocol ?? null)
      : null;
  const dns = wizard.coverDns;
  return (
    <div className="ov-wizard__body">
      {reinstalling && (
        <AdvisoryNotice tone="warning" title={t('serverDeploy.erase.reinstallConfirmTitle')}>
          {detailProtocol && <span>{t('serverDeploy.planFlow.currentProtocol', { p1: detailProtocol })} </span>}
          {t('serverDeploy.erase.reinstallConfirmDetail')}
        </AdvisoryNotice>
      )}
      <fieldset className="ov-choice" data-testid="ownServers.plan.protocol">
        <legend>{t('serverDeploy.plan.protocol')}</legend>
        {[
          {
            id: '',
            title: t('settings.protocol.automatic'),
            detail: t('serverDeploy.planFlow.automaticDetail', { p1: protocolTitle(DEFAULT_PROTOCOL) ?? '' }),
          },
          ...PROTOCOLS.map((p) => ({ id: p.id, title: p.title, detail: '' })),
        ].map((option, index) => (
          <label key={option.id || 'automatic'} className="ov-choice__option" data-selected={protocolId === option.id ? 'true' : undefined}>
            <input
              type="radio"
              name="ownServers.protocol"
              data-testid={`ownServers.plan.protocol.${option.id || 'automatic'}`}
              data-autofocus={index === 0 ? 'true' : undefined}
              checked={protocolId === option.id}
              onChange={() => dispatch({ type: 'ownServers.protocolChanged', protocolId: option.id })}
            />
            <span className="ov-choice__title">{option.title}</span>
            {option.detail && <span className="ov-choice__detail">{option.detail}</span>}
          </label>
        ))}
      </fieldset>
      {protocolId === 'vless_reality' && (
        <SelectField
          testId="ownServers.plan.transport"
          label={t('serverDeploy.plan.transport')}
          value={wizard.transportId || 'tcp'}
          options={[
            { value: 'tcp', label: t('serverDeploy.plan.transportTcp') },
            { value: 'xhttp', label: t('serverDeploy.plan.transportXhttp') },
          ]}
          onChange={(transportId) => dispatch({ type: 'ownServers.transportChanged', transportId })}
        />
      )}
      {isAmnezia(protocolId) && (
        <div className="ov-plan__section">
          <SelectField
            testId="ownServers.plan.masking"
            label={t('serverDeploy.plan.masking')}
            value={tuning.masking}
            options={[
              { value: 'automatic', label: t('serverDeploy.plan.tuning.automatic') },
              { value: 'manual', label: t('serverDeploy.plan.tuning.manual') },
            ]}
            onChange={(masking) => setTuning({ masking })}
          />
          {tuning.masking === 'manual' && (
            <div className="ov-plan__grid">
              <TextField
                testId="ownServers.plan.decoyCount"
                label={t('serverDeploy.plan.junk')}
                value={tuning.decoyCount}
                onChange={(decoyCount) => setTuning({ decoyCount })}
              />
              <TextField
                testId="ownServers.plan.decoyMin"
                label={t('serverDeploy.plan.sizeFrom')}
                value={tuning.decoyMinBytes}
                onChange={(decoyMinBytes) => setTuning({ decoyMinBytes })}
              />
              <TextField
                testId="ownServers.plan.decoyMax"
                label={t('serverDeploy.plan.sizeTo')}
                value={tuning.decoyMaxBytes}
                onChange={(decoyMaxBytes) => setTuning({ decoyMaxBytes })}
              />
              <p className="ov-wizard__note" data-invalid={errors.includes('decoys') ? 'true' : undefined}>
                {errors.includes('decoys')
                  ? t('serverDeploy.planFlow.decoysInvalid')
                  : t('serverDeploy.plan.burst', { p1: tuning.decoyCount, p2: tuning.decoyMaxBytes })}
              </p>
              <ToggleRow
                testId="ownServers.plan.signature"
                title={t('serverDeploy.plan.signature')}
                checked={tuning.maskingSignature}
                onChange={(maskingSignature) => setTuning({ maskingSignature })}
              />
            </div>
          )}
        </div>
      )}
      {isCoverCapable(protocolId) && (
        <div className="ov-plan__section">
          <SelectField
            testId="ownServers.plan.cover"
            label={t('serverDeploy.plan.cover')}
            value={wizard.coverKind as 'automatic' | 'borrowed' | 'own'}
            options={[
              { value: 'automatic', label: t('serverDeploy.plan.coverAutomatic') },
              { value: 'borrowed', label: t('serverDeploy.plan.coverOwn') },
              { value: 'own', label: t('serverDeploy.plan.coverOwnDomain') },
            ]}
            onChange={(coverKind) => dispatch({ type: 'ownServers.coverKindChanged', coverKind })}
          />
          {wizard.coverKind === 'borrowed' && (
            <TextField
              testId="ownServers.plan.coverSite"
              label={t('serverDeploy.plan.coverSite')}
              hint={t('serverDeploy.plan.coverOwnWarning')}
              value={wizard.coverSite}
              onChange={(coverSite) => dispatch({ type: 'ownServers.coverSiteChanged', coverSite })}
            />
          )}
          {wizard.coverKind === 'own' && (
            <>
              <TextField
                testId="ownServers.plan.coverDomain"
                label={t('serverDeploy.plan.coverDomain')}
                hint={t('serverDeploy.plan.ownDomainHint')}
                value={wizard.coverDomain}
                onChange={(coverDomain) => dispatch({ type: 'ownServers.coverDomainChanged', coverDomain })}
              />
              {wizard.coverDomain.trim() !== '' && (
                <>
                  <SelectField
                    testId="ownServers.plan.legend"
                    label={t('serverDeploy.plan.legend')}
                    value={wizard.coverLegend}
                    options={[
                      { value: '', label: t('serverDeploy.plan.legendAutomatic') },
                      ...COVER_LEGENDS.map((legend) => ({ value: legend as string, label: textOr(i18n, legendKey(legend), legend) })),
                    ]}
                    onChange={(coverLegend) => dispatch({ type: 'ownServers.coverLegendChanged', coverLegend })}
                  />
                  {slice.coverDnsSupported && (
                    <Button
                      testId="ownServers.plan.checkDns"
                      tier="secondary"
                      disabled={dns?.running === true}
                      onClick={() => void checkDns()}
                    >
                      {t('serverDeploy.plan.checkDns')}
                    </Button>
                  )}
                  {dns && !dns.running && (dns.failure || dns.verdict) && (
                    <AdvisoryNotice tone={dns.verdict === 'ok' && !dns.failure ? 'info' : 'warning'}>
                      <span data-testid="ownServers.plan.dnsVerdict">
                        {dns.failure
                          ? dns.failure.safeCode === 'E_UNAVAILABLE'
                            ? t('serverDeploy.plan.checkDns.unreachable')
                            : failureText(dns.failure, i18n)
                          : textOr(i18n, `serverDeploy.plan.checkDns.${dns.verdict}`, dns.verdict)}
                      </span>
                      {dns.extra.length > 0 && <span> {dns.extra.join(' · ')}</span>}
                    </AdvisoryNotice>
                  )}
                </>
              )}
            </>
          )}
        </div>
      )}
      {isReality(protocolId) && (
        <SelectField
          testId="ownServers.plan.fingerprint"
          label={t('serverDeploy.plan.fingerprint')}
          value={wizard.fingerprint}
          options={[
            { value: '', label: t('settings.protocol.automatic') },
            ...TLS_FINGERPRINTS.map((fp) => ({
              value: fp as string,
              label: fp === 'randomized' ? t('serverDeploy.plan.fingerprintRandomized') : fp,
            })),
          ]}
          onChange={(fingerprint) => dispatch({ type: 'ownServers.fingerprintChanged', fingerprint })}
        />
      )}
      {protocolId === 'hysteria2' && (
        <div className="ov-plan__section">
          <ToggleRow
            testId="ownServers.plan.portHopping"
            title={t('serverDeploy.plan.portHopping')}
            checked={tuning.portHopping}
            onChange={(portHopping) => setTuning({ portHopping })}
          />
          <TextField
            testId="ownServers.plan.channel"
            label={`${t('serverDeploy.plan.channel')} (${t('serverDeploy.plan.channelUnit')})`}
            hint={t('serverDeploy.planFlow.channelUnlimited')}
            error={errors.includes('channelMbps') ? t('serverDeploy.planFlow.channelInvalid') : undefined}
            value={tuning.channelMbps}
            onChange={(channelMbps) => setTuning({ channelMbps })}
          />
        </div>
      )}
      <details className="ov-disclosure" open={advancedInvalid || undefined}>
        <summary data-testid="ownServers.plan.advanced">
          {t('serverDeploy.plan.advanced')}
          <span className="ov-disclosure__value">
            {t('serverDeploy.planFlow.advancedSummary', {
              p1: tuning.listenPort.trim() || defaults.listenPort,
              p2: tuning.mtu.trim() || defaults.mtu,
            })}
          </span>
        </summary>
        <div className="ov-plan__grid">
          <TextField
            testId="ownServers.plan.listenPort"
            label={t('serverDeploy.plan.port')}
            hint={t('serverDeploy.planFlow.defaultValue', { p1: defaults.listenPort })}
            error={errors.includes('listenPort') ? t('serverDeploy.planFlow.portInvalid') : undefined}
            value={tuning.listenPort}
            onChange={(listenPort) => setTuning({ listenPort })}
          />
          <TextField
            testId="ownServers.plan.mtu"
            label={t('serverDeploy.plan.mtu')}
            hint={t('serverDeploy.planFlow.defaultValue', { p1: defaults.mtu })}
            error={errors.includes('mtu') ? t('serverDeploy.planFlow.mtuInvalid') : undefined}
            value={tuning.mtu}
            onChange={(mtu) => setTuning({ mtu })}
          />
        </div>
      </details>
      <div className="ov-wizard__actions">
        {reinstalling ? (
          <Button testId="ownServers.plan.cancel" tier="secondary" onClick={onClose}>
            {t('common.cancel')}
          </Button>
        ) : (
          <Button
            testId="ownServers.plan.back"
            tier="secondary"
            onClick={() => dispatch({ type: 'ownServers.wizardStepChanged', step: 'access' })}
          >
            {t('auth.back')}
          </Button>
        )}
        <Button
          testId="ownServers.plan.deploy"
          emphasis={reinstalling ? 'danger' : 'accent'}
          disabled={primaryDisabled}
          onClick={() => (reinstalling ? dispatch({ type: 'ownServers.reinstallRequested' }) : void deploy())}
        >
          {t(reinstalling ? 'serverDeploy.erase.reinstallConfirmAction' : 'serverDeploy.plan.deploy')}
        </Button>
      </div>
    </div>
  );
}

function useSecondsSince(running: boolean, startedAt: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return Math.max(0, Math.floor((now - startedAt) / 1000));
}

const STATUS_ORDER = ['done', 'running', 'pending', 'skipped', 'failed'] as const;
const GLYPHS: Readonly<Record<string, string>> = { done: '✓', running: '◐', pending: '○', skipped: '–', failed: '✕', cancelled: '⊘' };

function ProgressStep({ run }: { readonly run: OwnServerRun | null }) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [startedAt] = useState(() => Date.now() - (run?.elapsedMs ?? 0));
  const runningNow = run?.runState === 'running';
  const seconds = useSecondsSince(runningNow, startedAt);
  const progress = run ? runProgress(run) : 0;
  const current = run ? runningStage(run) : null;
  const failed = run ? failedStage(run) : null;
  const counts = STATUS_ORDER.map((status) => [status, run?.stages.filter((stage) => stage.status === status).length ?? 0] as const).filter(
    ([, count]) => count > 0,
  );
  return (
    <div className="ov-wizard__body" data-testid="ownServers.progress">
      <div className="ov-progress__figures">
        <span className="ov-progress__percent" data-testid="ownServers.progress.percent">
          {run && run.stages.length > 0 ? `${Math.round(progress * 100)}%` : '—'}
        </span>
        <span className="ov-progress__clock">{`${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`}</span>
      </div>
      <p className="ov-progress__current" aria-live="polite">
        {current
          ? stageTitle(i18n, current.stage)
          : run && run.stages.length > 0
            ? t('serverDeploy.status.pending')
            : t('serverDeploy.deploying.connecting')}
      </p>
      <ProgressBar fraction={progress} label={t('serverDeploy.deploying.title')} />
      <p className="ov-progress__counts">{counts.map(([status, count]) => `${t(`serverDeploy.status.${status}`)} ${count}`).join(' · ')}</p>
      <ol className="scene-stack ov-ladder">
        {run?.stages.map((stage) => (
          <li key={stage.stage} data-status={stage.status} data-testid={`ownServers.stage.${stage.stage}`}>
            <span className="ov-ladder__glyph" aria-hidden="true">
              {GLYPHS[stage.status] ?? '·'}
            </span>
            <span className="ov-ladder__title">{stageTitle(i18n, stage.stage)}</span>
            <span className="ov-ladder__status">{textOr(i18n, `serverDeploy.status.${stage.status}`, stage.status)}</span>
            {stage.status === 'running' && stage.progress && stage.progress.total > 0 && (
              <span className="ov-ladder__progress">
                {stage.progress.done} / {stage.progress.total}
                <ProgressBar fraction={Math.min(1, stage.progress.done / stage.progress.total)} />
              </span>
            )}
          </li>
        ))}
      </ol>
      {failed && <AdvisoryNotice tone="warning">{t(failureKey(failed.code))}</AdvisoryNotice>}
      <p className="ov-wizard__note">
        {t(run?.operation === 'erase' ? 'serverDeploy.erase.cancelKeepsChanges' : 'serverDeploy.deploying.cancelNote')}
      </p>
      <div className="ov-wizard__actions">
        <Button
          testId="ownServers.progress.cancel"
          tier="secondary"
          emphasis="danger"
          disabled={!runningNow}
          onClick={() => run && dispatch({ type: 'ownServers.cancelRequested', serverId: run.serverId })}
        >
          {t('common.cancel')}
        </Button>
      </div>
    </div>
  );
}

function formatDuration(ms: number, locale: string): string {
  const total = Math.round(ms / 1000);
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  const unit = (value: number, name: 'minute' | 'second') =>
    new Intl.NumberFormat(locale, { style: 'unit', unit: name, unitDisplay: 'narrow' }).format(value);
  const parts = [];
  if (minutes > 0) parts.push(unit(minutes, 'minute'));
  if (seconds > 0 || minutes === 0) parts.push(unit(seconds, 'second'));
  return parts.join(' ');
}

function OutcomeStep({
  slice,
  run,
  onClose,
}: {
  readonly slice: OwnServersSlice;
  readonly run: OwnServerRun | null;
  readonly onClose: () => void;
}) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const connection = useSelector(selectConnection);
  const wizard = slice.wizard;
  const success = !wizard.failure && run !== null && run.runState === 'done';
  const serverId = wizard.serverId;
  const canShare = isShareable(findServer(slice, serverId));
  const transcript = transcriptAvailable(slice, serverId);
  const transcriptButton = transcript && (
    <Button
      testId="ownServers.outcome.transcript"
      tier="tertiary"
      disabled={slice.transcriptLoading}
      onClick={() => dispatch({ type: 'ownServers.transcriptRequested' })}
    >
      {t('serverDeploy.outcome.transcript')}
    </Button>
  );
  if (success) {
    const summary = runSummary(run!);
    return (
      <div className="ov-wizard__body" data-testid="ownServers.outcome" data-outcome="success">
        <ServerStack active={STACK_ALL_DONE} />
        {/* eslint-disable-next-line jsx-a11y/aria-role -- the outcome's own role prop, not an ARIA role */}
        <Outcome role="success" title={t('serverDeploy.outcome.successTitle')} detail={t('serverDeploy.outcome.successDetail')}>
          {summary?.durationMs != null && (
            <OutcomeSummaryRow label={t('serverDeploy.outcome.summaryDuration')} value={formatDuration(summary.durationMs, i18n.locale)} />
          )}
          {summary && (
            <OutcomeSummaryRow label={t('serverDeploy.outcome.summarySteps')} value={`${summary.completedStages}/${summary.totalStages}`} />
          )}
        </Outcome>
        <div className="ov-wizard__actions ov-wizard__actions--stacked">
          <Button
            testId="ownServers.outcome.connect"
            data-autofocus="true"
            disabled={!canCommand(connection)}
            onClick={() => {
              dispatch({ type: 'connection.connectRequested', locationId: `selfhost:${serverId}` });
              onClose();
            }}
          >
            {t('serverDeploy.outcome.connect')}
          </Button>
          {canShare && (
            <Button
              testId="ownServers.outcome.share"
              tier="secondary"
              onClick={() => {
                onClose();
                dispatch({ type: 'ownServers.selected', serverId: serverId! });
                dispatch({ type: 'ownServers.shareOpened' });
              }}
            >
              {t('serverDeploy.outcome.share')}
            </Button>
          )}
          <Button testId="ownServers.outcome.done" tier="secondary" onClick={onClose}>
            {t('serverDeploy.outcome.done')}
          </Button>
          {transcriptButton}
        </div>
      </div>
    );
  }
  const code = run ? runFailureCode(run) : null;
  const failed = run ? failedStage(run) : null;
  const retry = wizard.failure ? engineErrorRetryable(wizard.failure.safeCode, wizard.failure.retryable) : runRetryable(code);
  return (
    <div className="ov-wizard__body" data-testid="ownServers.outcome" data-outcome="failure">
      <Outcome
        // eslint-disable-next-line jsx-a11y/aria-role -- the outcome's own role prop, not an ARIA role
        role="failure"
        title={t('serverDeploy.outcome.failureTitle')}
        detail={wizard.failure ? failureText(wizard.failure, i18n) : t(failureKey(code))}
      >
        {failed && (
          <OutcomeSummaryRow
            label={t('serverDeploy.outcome.failureStep')}
            value={textOr(i18n, `serverDeploy.stage.${camelStage(failed.stage)}`, t('serverDeploy.stage.unknown'))}
          />
        )}
      </Outcome>
      <div className="ov-wizard__actions ov-wizard__actions--stacked">
        {retry && (
          <Button
            testId="ownServers.outcome.retry"
            data-autofocus="true"
            onClick={() => dispatch({ type: 'ownServers.wizardStepChanged', step: wizard.redeployServerId ? 'choosePlan' : 'access' })}
          >
            {t('common.retry')}
          </Button>
        )}
        {transcriptButton}
        <Button testId="ownServers.outcome.cancel" tier="secondary" onClick={onClose}>
          {t('common.cancel')}
        </Button>
      </div>
    </div>
  );
}
