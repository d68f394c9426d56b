import { useEffect, useState } from 'react';
import { AdvisoryNotice, Button, ProgressBar } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { failedStage, failureKey, runProgress, runningStage, type OwnServerRun } from '../../store/records/own-server';
import { stageTitle, textOr } from './texts';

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

/** The run under way: progress by stage weight, the clock, the stage ladder and cancel. */
export function ProgressStep({ run }: { readonly run: OwnServerRun | null }) {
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
