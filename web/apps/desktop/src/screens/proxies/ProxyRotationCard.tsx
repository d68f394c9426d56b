import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import { rotationInProgress, type ProxyRotation } from '../../store/records/proxy';
import { SceneAction, SceneCardTop } from '../scene/scene';

function rotationTitle(rotation: ProxyRotation | null): string {
  if (!rotation || (rotation.phase === 'idle' && !rotation.last)) return 'proxy.rotation.idleTitle';
  const phases: Readonly<Record<string, string>> = {
    measuring_before: 'proxy.rotation.checkingBefore',
    requesting: 'proxy.rotation.sending',
    settling: 'proxy.rotation.waiting',
    measuring_after: 'proxy.rotation.checkingAfter',
    cooldown: 'proxy.rotation.cooldownTitle',
  };
  if (phases[rotation.phase]) return phases[rotation.phase]!;
  const outcome = rotation.last?.outcome;
  if (outcome === 'cancelled_by_user') return 'proxy.rotation.cancelled';
  if (outcome === 'refused') return 'proxy.rotation.providerHint.denied';
  if (outcome === 'refused_by_cooldown') return 'proxy.rotation.cooldownTitle';
  if (outcome === 'timed_out') return 'proxy.rotation.error.transportTimeout';
  if (rotation.last?.verdict === 'changed') return 'proxy.rotation.verdictChanged';
  if (rotation.last?.verdict === 'unchanged') return 'proxy.rotation.verdictUnchanged';
  return 'proxy.rotation.verdictUnknown';
}

function answerKey(rotation: ProxyRotation | null): string | null {
  const answer = rotation?.answer ?? rotation?.last?.answer ?? null;
  if (!answer) return null;
  const hints: Readonly<Record<string, string>> = {
    too_early: 'proxy.rotation.providerHint.tooEarly',
    denied: 'proxy.rotation.providerHint.denied',
    error: 'proxy.rotation.providerHint.error',
    ok: 'proxy.rotation.providerHint.ok',
  };
  if (answer.hint && hints[answer.hint]) return hints[answer.hint]!;
  return answer.statusCode !== null && answer.statusCode >= 400 ? 'proxy.rotation.providerHint.error' : 'proxy.rotation.outcome.answered';
}

export function RotationCard({ proxyId, rotation }: { readonly proxyId: string; readonly rotation: ProxyRotation | null }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const running = rotationInProgress(rotation);
  const answer = answerKey(rotation);
  return (
    <section className="ov-proxy__rotation" data-testid="proxy.rotation" aria-live="polite">
      <SceneCardTop icon="arrow.triangle.2.circlepath" tone={running ? 'accent' : 'neutral'} title={t('proxy.rotation.title')} />
      <p data-testid="proxy.rotation.state">{t(rotationTitle(rotation))}</p>
      {answer && <p className="ov-proxy__hint">{t(answer)}</p>}
      {rotation?.last?.after?.address && <p className="ov-text-mono">{rotation.last.after.address}</p>}
      <div className="ov-proxy__actions">
        {running && (
          <SceneAction
            testId="proxy.rotation.cancel"
            tone="quiet"
            icon="xmark"
            onClick={() => dispatch({ type: 'proxy.rotateCancelRequested', proxyId })}
          >
            {t('proxy.rotation.cancel')}
          </SceneAction>
        )}
        <SceneAction
          testId="proxy.rotation.skip"
          tone="quiet"
          disabled={running}
          onClick={() => dispatch({ type: 'proxy.rotationSkipRequested', proxyId })}
        >
          {t('proxy.rotation.skipProbe')}
        </SceneAction>
        <SceneAction
          testId="proxy.rotation.run"
          icon="arrow.triangle.2.circlepath"
          disabled={running}
          onClick={() => dispatch({ type: 'proxy.rotateRequested', proxyId })}
        >
          {rotation?.last ? t('proxy.rotation.actionAgain') : t('proxy.rotation.action')}
        </SceneAction>
      </div>
    </section>
  );
}
