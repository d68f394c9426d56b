import { useEffect, useState } from 'react';
import { AdvisoryNotice, BrandMark, Button, Glass, InlineError, ProgressBar, Skeleton, StatusPill } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { Plan } from '../../store/records/account';
import { canRequestTrial } from '../../store/slices/session';
import type { AppState } from '../../store/state';
import { Fold } from '../shell/Fold';
import { GuestInvitation, selectGuest } from '../shell/OtherTab';
import { ScreenFrame } from '../shell/ScreenFrame';
import { useErrorText } from '../shell/use-error-text';
import { accountStage, planPrice, type AccountStage } from './account-stage';
import { SignInCodes } from './SignInCodes';
import './account.css';

const selectSession = (state: AppState) => state.session;
const selectPlans = (state: AppState) => state.plans;
const selectCodesSupported = (state: AppState) => state.signInCodes.supported;
const selectCodeShown = (state: AppState) => state.signInCodes.shown !== null;

function useMinute(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

async function copyText(text: string, element: HTMLElement | null): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    if (!element) return false;
    // The document's own copy of the selected identifier, where the clipboard interface is refused.
    const range = document.createRange();
    range.selectNodeContents(element);
    const selection = window.getSelection();
    selection?.removeAllRanges();
    selection?.addRange(range);
    try {
      return document.execCommand('copy');
    } catch {
      return false;
    }
  }
}

/** The account route: the pass card, the quota, plans and checkout, sign-in codes and the account's management. */
export function AccountScreen({ onBack, openRoute }: { readonly onBack: () => void; readonly openRoute: (route: string) => void }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const guest = useSelector(selectGuest);
  const session = useSelector(selectSession);
  const plans = useSelector(selectPlans);
  const codesSupported = useSelector(selectCodesSupported);
  const codeShown = useSelector(selectCodeShown);
  const words = useErrorText();
  const now = useMinute();
  const [codesOpen, setCodesOpen] = useState(false);
  const [manageOpen, setManageOpen] = useState(false);

  if (guest) {
    return (
      <ScreenFrame testId="settings.account" title={t('account.title')} onBack={onBack}>
        <GuestInvitation surface="Account" onSignIn={() => dispatch({ type: 'auth.signInPresented' })} />
      </ScreenFrame>
    );
  }
  const stage = accountStage(session, now);
  const quotaShown = stage.kind === 'active' || stage.kind === 'expiring' || (stage.kind === 'held' && stage.standing === 'quotaExceeded');
  return (
    <ScreenFrame testId="settings.account" title={t('account.title')} onBack={onBack}>
      <div className="scene-page ov-account">
        {session.phase.kind === 'loading' ? (
          <div role="status" aria-label={t('account.loading')}>
            <Skeleton height={180} />
          </div>
        ) : (
          <>
            {session.phase.kind === 'error' && (
              <InlineError testId="account.loadFailed">
                {t('account.loadFailed')} {words(session.phase.failure)}{' '}
                <Button testId="account.retry" tier="tertiary" onClick={() => dispatch({ type: 'plans.requested' })}>
                  {t('common.retry')}
                </Button>
              </InlineError>
            )}
            <PassCard stage={stage} now={now} />
            {session.enrollmentProblem && <AdvisoryNotice tone="warning">{session.enrollmentProblem}</AdvisoryNotice>}
            {canRequestTrial(session) && (
              <Button testId="account.trial" disabled={session.trialInFlight} onClick={() => dispatch({ type: 'session.trialRequested' })}>
                {t('account.status.trial')}
              </Button>
            )}
            {quotaShown && <QuotaCard used={session.quotaUsedBytes} limit={session.quotaLimitBytes} />}
            {plans.plans.length > 0 && <Plans stage={stage} plans={plans.plans} planName={session.planName} />}
          </>
        )}
        {codesSupported && (
          <Fold
            testId="account.codesFold"
            icon="qrcode"
            title={t('account.signInCodesTitle')}
            detail={t('account.codesHint')}
            open={codesOpen}
            onToggle={(open) => {
              if (!open && codeShown) dispatch({ type: 'signInCodes.shownDismissed' });
              setCodesOpen(open);
            }}
          >
            <SignInCodes />
          </Fold>
        )}
        <Fold
          testId="account.manageFold"
          icon="person.crop.circle"
          title={t('account.manageAccount')}
          detail={t('account.manageAccountDetail')}
          open={manageOpen}
          onToggle={setManageOpen}
        >
          <div className="ov-account__manage">
            <Button
              testId="account.signOut"
              tier="secondary"
              icon="rectangle.portrait.and.arrow.right"
              onClick={() => dispatch({ type: 'session.signOutRequested' })}
            >
              {t('account.signOut')}
            </Button>
            <Button testId="account.delete" tier="tertiary" emphasis="danger" onClick={() => openRoute('accountDelete')}>
              {t('account.deleteAction')}
            </Button>
          </div>
        </Fold>
      </div>
    </ScreenFrame>
  );
}

function useDates(now: number) {
  const i18n = useI18n();
  return (ms: number) =>
    new Intl.DateTimeFormat(i18n.locale, {
      day: 'numeric',
      month: 'long',
      ...(new Date(ms).getFullYear() !== new Date(now).getFullYear() ? { year: 'numeric' as const } : {}),
    }).format(ms);
}

function PassCard({ stage, now }: { readonly stage: AccountStage; readonly now: number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const id = useSelector((state: AppState) => state.session.ortavoId);
  const date = useDates(now);
  const days = (d: number) => (d < 1 ? t('account.expiresToday') : t('account.expiresIn', { count: d }));
  let chip: { text: string; tone: 'protected' | 'warning' | 'neutral' } | null = null;
  let title: string;
  let line: string | null = null;
  switch (stage.kind) {
    case 'active':
    case 'expiring':
      title = stage.trial ? t('account.status.trial') : (stage.planName ?? t('account.plan'));
      if (stage.kind === 'active') {
        chip = { text: stage.trial ? t('account.status.trial') : t('account.status.active'), tone: 'protected' };
        if (stage.expiresAt !== null && stage.daysLeft !== null)
          line = `${t('account.expires')} ${date(stage.expiresAt)} · ${days(stage.daysLeft)}`;
      } else {
        chip = { text: t('account.stage.expiringChip'), tone: 'warning' };
        line =
          stage.daysLeft !== null && stage.daysLeft < 1
            ? t('account.expiresToday')
            : `${t('account.stage.endsOn', { p1: date(stage.expiresAt!) })} · ${days(stage.daysLeft ?? 0)}`;
      }
      break;
    case 'lapsed':
      title = t('account.status.expired');
      line =
        stage.endedAt !== null
          ? `${t('account.stage.endedOn', { p1: date(stage.endedAt) })} ${t('account.statusDetail.expired')}`
          : t('account.statusDetail.expired');
      break;
    case 'never':
      title = t('account.status.none');
      line = t('account.statusDetail.none');
      break;
    case 'held':
      title = t(`account.status.${stage.standing}`);
      line = t(`account.statusDetail.${stage.standing}`);
      break;
    default:
      title = t('account.status.unknown');
      line = t('account.statusDetail.unknown');
  }
  const copy = async (element: HTMLElement | null) => {
    if (!id) return;
    const copied = await copyText(id, element);
    dispatch({
      type: 'shell.noticeRequested',
      notice: {
        id: 'account-id-copy',
        tone: copied ? 'success' : 'failure',
        titleKey: copied ? 'account.idCopied' : 'account.idCopyFailed',
      },
    });
  };
  return (
    <Glass as="section" className="ov-pass" radius={24} data-stage={stage.kind} data-testid="account.pass">
      <div className="ov-pass__top">
        <span className="ov-pass__brand">
          <BrandMark size={22} /> {t('app.name')}
        </span>
        {chip && <StatusPill tone={chip.tone}>{chip.text}</StatusPill>}
      </div>
      <h2 className="ov-pass__title">{title}</h2>
      {line && <p className="ov-pass__line">{line}</p>}
      <div className="ov-pass__identity">
        <span className="ov-pass__id-label">{t('account.ortavoId')}</span>
        {id ? (
          <button
            type="button"
            className="ov-pass__id ov-text-mono"
            data-testid="account.copyOrtavoId"
            aria-label={`${t('account.copyOrtavoId')}: ${id}`}
            onClick={(event) => void copy(event.currentTarget.querySelector('span'))}
          >
            <span>{id}</span>
          </button>
        ) : (
          <span className="ov-pass__id">{t('account.idUnavailable')}</span>
        )}
      </div>
    </Glass>
  );
}

function QuotaCard({ used, limit }: { readonly used: number | null; readonly limit: number | null }) {
  const t = useTranslate();
  const i18n = useI18n();
  const bytes = (value: number) =>
    new Intl.NumberFormat(i18n.locale, { style: 'unit', unit: 'gigabyte', maximumFractionDigits: 1 }).format(value / 1024 ** 3);
  let body;
  if (limit === null || limit <= 0) {
    body = (
      <>
        <p className="ov-quota__figure">∞</p>
        <p>{t('account.unlimitedTraffic')}</p>
      </>
    );
  } else if (used === null) {
    body = (
      <>
        <p className="ov-quota__figure">
          {t('account.quota')} · {bytes(limit)}
        </p>
        <p>{t('account.quotaUnmeasured')}</p>
      </>
    );
  } else {
    const share = Math.min(1, used / limit);
    body = (
      <>
        <p className="ov-quota__figure">
          {t('account.quota')} · {new Intl.NumberFormat(i18n.locale, { style: 'percent', maximumFractionDigits: 0 }).format(share)}
        </p>
        <ProgressBar fraction={share} label={t('account.quota')} />
        <p>
          {bytes(used)} / {bytes(limit)}
        </p>
      </>
    );
  }
  return (
    <Glass
      as="section"
      className="ov-quota"
      radius={20}
      data-exhausted={used !== null && limit !== null && limit > 0 && used >= limit ? 'true' : undefined}
    >
      {body}
    </Glass>
  );
}

function Plans({
  stage,
  plans,
  planName,
}: {
  readonly stage: AccountStage;
  readonly plans: readonly Plan[];
  readonly planName: string | null;
}) {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const [choice, setChoice] = useState<string | null>(null);
  const [earlyOpen, setEarlyOpen] = useState(false);
  const renewing =
    stage.kind === 'lapsed' ||
    stage.kind === 'expiring' ||
    (stage.kind === 'held' && (stage.standing === 'quotaExceeded' || stage.standing === 'disabled'));
  if (stage.kind === 'held' && !renewing) return null;
  const chosen = plans.find((plan) => plan.code === choice) ?? plans.find((plan) => plan.title === planName) ?? plans[0]!;
  const price = (plan: Plan) => planPrice(plan.priceMinor, plan.currency, i18n.locale);
  const list = (
    <div className="ov-plans">
      {chosen.deviceLimit !== null && <p className="ov-plans__devices">{t('devices.count', { count: chosen.deviceLimit })}</p>}
      <div role="radiogroup" aria-label={t('cabinet.plans')} className="ov-plans__choices">
        {plans.map((plan) => (
          <label key={plan.code} className="ov-plans__choice" data-selected={plan.code === chosen.code || undefined}>
            <input
              type="radio"
              name="plan"
              data-testid={`account.plan.${plan.code}`}
              checked={plan.code === chosen.code}
              onChange={() => setChoice(plan.code)}
            />
            <span className="ov-plans__title">{plan.title}</span>
            <span className="ov-plans__price">{price(plan)}</span>
          </label>
        ))}
      </div>
      <Button testId="account.checkout" block onClick={() => dispatch({ type: 'shell.checkoutRequested', planCode: chosen.code })}>
        {renewing ? t('account.renewAtPrice', { p1: price(chosen) }) : t('account.buyAtPrice', { p1: price(chosen) })}
      </Button>
    </div>
  );
  if (stage.kind === 'active') {
    return (
      <Fold
        testId="account.renewEarly"
        title={t('account.renewEarly')}
        detail={t('cabinet.buyHint')}
        open={earlyOpen}
        onToggle={setEarlyOpen}
      >
        {list}
      </Fold>
    );
  }
  const heading = stage.kind === 'never' ? t('account.chooseHeading') : renewing ? t('account.renewHeading') : t('cabinet.plans');
  return (
    <Glass as="section" className="ov-account__card" radius={20} data-testid="account.plans">
      <h2 className="ov-account__heading">{heading}</h2>
      <p className="ov-account__hint">{t('cabinet.buyHint')}</p>
      {list}
    </Glass>
  );
}
