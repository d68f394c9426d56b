import { useEffect, useRef } from 'react';
import { InlineError } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import { clearPendingCredential } from '../../store/pending-credential';
import type { AppState } from '../../store/state';
import { AccessStep } from './AccessStep';
import { HostKeyStep } from './HostKeyStep';
import { OutcomeStep } from './OutcomeStep';
import { PlanStep } from './PlanStep';
import { ProgressStep } from './ProgressStep';
import { ServerStack } from './ServerStack';
import { failureText } from './texts';

const selectSlice = (state: AppState) => state.ownServers;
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
      {wizard.step === 'confirmHostKey' && wizard.hostKey && <HostKeyStep hostKey={wizard.hostKey} />}
      {wizard.step === 'deploying' && <ProgressStep run={run} />}
      {wizard.step === 'outcome' && <OutcomeStep slice={slice} run={run} onClose={close} />}
    </div>
  );
}

function WizardFailure({ error }: { readonly error: Parameters<typeof failureText>[0] }) {
  const i18n = useI18n();
  return <>{failureText(error, i18n)}</>;
}
