import { Button, Outcome, OutcomeSummaryRow } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import {
  engineErrorRetryable,
  failedStage,
  failureKey,
  runFailureCode,
  runRetryable,
  runSummary,
  type OwnServerRun,
} from '../../store/records/own-server';
import { canCommand } from '../../store/slices/connection';
import { findServer, isShareable, transcriptAvailable, type OwnServersSlice } from '../../store/slices/own-servers';
import type { AppState } from '../../store/state';
import { ServerStack } from './ServerStack';
import { camelStage, failureText, textOr } from './texts';

const selectConnection = (state: AppState) => state.connection;

// Past the last step of the rail: a deployed server lights every slab.
const STACK_ALL_DONE = 3;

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

/** How the run ended: on success connect, share or finish; on failure retry when the failure allows it. */
export function OutcomeStep({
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
