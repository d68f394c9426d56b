import { Button, SelfTestCard, SelfTestRow, Spinner } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch } from '../../store/hooks';
import type { Verdict } from '../../store/records/split-tunnel';
import { selfTestOutcome, verdictAgrees, type SplitTunnelSlice } from '../../store/slices/split-tunnel';
import { reasonKey } from './split-texts';
import { useFailureText } from './view-kit';

// A harmless "nothing to compare" stays quiet; only a real mismatch is a danger.
const TONES = { passed: 'accent', notArmed: 'neutral', mismatch: 'danger' } as const;

const REASONS: Readonly<Record<string, string>> = {
  mode_off: 'settings.splitTunnel.test.reasonModeOff',
  pinned: 'settings.splitTunnel.test.reasonPinned',
  matched_domain: 'settings.splitTunnel.test.reasonMatched',
  matched_address: 'settings.splitTunnel.test.reasonMatched',
  unmatched: 'settings.splitTunnel.test.reasonUnmatched',
};

function VerdictRow({ verdict, mode, armed }: { readonly verdict: Verdict; readonly mode: string; readonly armed: boolean }) {
  const t = useTranslate();
  const agrees = verdictAgrees(verdict, mode);
  const suffix =
    verdict.check === 'subdomain'
      ? t('settings.splitTunnel.test.checkSubdomainWindows')
      : verdict.check === 'address'
        ? t('settings.splitTunnel.test.checkAddressWindows')
        : null;
  let detail: string;
  if (verdict.route !== 'tunnel' && verdict.route !== 'direct') detail = t('settings.splitTunnel.test.unreadableRoute');
  else if (verdict.check !== 'address' && verdict.intercepted !== true) detail = t('settings.splitTunnel.test.notInterceptedWindows');
  else {
    const route = verdict.route === 'tunnel' ? t('settings.splitTunnel.test.routeTunnel') : t('settings.splitTunnel.test.routeDirect');
    const reason = verdict.reason && REASONS[verdict.reason] ? t(REASONS[verdict.reason]!) : null;
    detail = reason ? `${route} · ${reason}` : route;
  }
  return (
    <SelfTestRow
      name={suffix ? `${verdict.name} ${suffix}` : verdict.name}
      state={!armed ? 'skipped' : agrees ? 'passed' : 'failed'}
      detail={detail}
    />
  );
}

/** The self test: run it while connected through the tunnel and read whether the rules in force hold. */
export function SelfTestPanel({ slice, possible }: { readonly slice: SplitTunnelSlice; readonly possible: boolean }) {
  const t = useTranslate();
  const failureText = useFailureText();
  const dispatch = useDispatch();
  const test = slice.selfTest;
  const running = test?.running === true;
  const outcome = selfTestOutcome(test && running ? { ...test, running: false } : test);
  const label = running
    ? t('settings.splitTunnel.test.running')
    : test?.answered
      ? t('settings.splitTunnel.test.again')
      : t('settings.splitTunnel.test.run');
  const reasonText = test?.reason ? t(reasonKey(test.reason, test.mode)) : null;
  let answer: React.ReactNode = null;
  if (test?.answered) {
    if (test.failure)
      answer = <p className="ov-split-test__notice">{t('settings.splitTunnel.test.refused', { p1: failureText(test.failure) })}</p>;
    else if (!test.available) answer = <p className="ov-split-test__notice">{reasonText ?? t('settings.splitTunnel.test.notArmed')}</p>;
    else if (test.verdicts.length === 0 && test.controls.length === 0)
      answer = <p className="ov-split-test__notice">{t('settings.splitTunnel.test.nothingToCheck')}</p>;
    else {
      const notice =
        outcome?.kind === 'passed'
          ? t('settings.splitTunnel.test.passed')
          : outcome?.kind === 'notArmed'
            ? (reasonText ?? t('settings.splitTunnel.test.notArmed'))
            : t('settings.splitTunnel.test.failed');
      answer = (
        <>
          <p className="ov-split-test__notice">{notice}</p>
          <h4 className="ov-split-test__group">{t('settings.splitTunnel.test.rulesGroupWindows')}</h4>
          {test.verdicts.map((v, i) => (
            <VerdictRow key={`r${i}`} verdict={v} mode={test.mode} armed={outcome?.kind !== 'notArmed'} />
          ))}
          {test.controls.length > 0 && <h4 className="ov-split-test__group">{t('settings.splitTunnel.test.controlsGroupWindows')}</h4>}
          {test.controls.map((v, i) => (
            <VerdictRow key={`c${i}`} verdict={v} mode={test.mode} armed={outcome?.kind !== 'notArmed'} />
          ))}
        </>
      );
    }
  }
  return (
    <div
      className="ov-split-test"
      data-tone={outcome ? TONES[outcome.kind] : undefined}
      data-stale={running && test?.answered ? 'true' : undefined}
      data-testid="splitTunnel.selfTest"
    >
      <SelfTestCard
        title={
          <>
            {t('settings.splitTunnel.test.title')}
            {outcome && (
              <span className="ov-split-test__tally">
                {' '}
                {outcome.agreed}/{outcome.total}
              </span>
            )}
          </>
        }
        action={
          <Button
            testId="splitTunnel.selfTest.run"
            tier="secondary"
            disabled={running || !possible}
            onClick={() => dispatch({ type: 'splitTunnel.selfTestRequested' })}
          >
            {running && <Spinner size="small" />} {label}
          </Button>
        }
      >
        <p className="ov-split-test__explainer">{t('settings.splitTunnel.test.explainerWindows')}</p>
        {!possible && <p className="ov-split-test__notice">{t('settings.splitTunnel.test.requiresTunnelWindows')}</p>}
        {answer}
      </SelfTestCard>
    </div>
  );
}
