import { useState } from 'react';
import { Button, CopyButton, InlineError, useInterval } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { errorText } from '../../store/app-error';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { webChallenge, webFailure, type WebPageOpenFailure } from '../../store/web-sign-in';
import { DeviceRevokedNotice } from './AuthNotices';
import { minutesAndSeconds, secondsLeft, WEBSITE_HOST } from './sign-in-time';

const selectSession = (state: AppState) => state.session;

/** The web sign-in attempt's state, worked out from the challenge, its failure and the clock. */
export function webAttempt(challengeExpiry: number | null | undefined, hasChallenge: boolean, failure: string | null, nowUnixMs: number) {
  const seconds = secondsLeft(challengeExpiry, nowUnixMs);
  const ended = failure !== null || (hasChallenge && challengeExpiry !== null && challengeExpiry !== undefined && seconds === 0);
  const preparing = !hasChallenge && failure === null;
  const detail =
    failure === 'expired' || (ended && failure === null)
      ? 'auth.webExpiredDetailWindows'
      : failure === 'denied'
        ? 'auth.webDeniedDetailWindows'
        : failure !== null
          ? 'auth.webFailedDetailWindows'
          : 'auth.webPendingDetailWindows';
  return { seconds, ended, preparing, detail };
}

export function WebPendingScreen({ now }: { readonly now: () => number }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const session = useSelector(selectSession);
  const [, setTick] = useState(0);
  const challenge = webChallenge(session.web);
  const attempt = webAttempt(challenge?.expiresAtUnixMs, challenge !== null, webFailure(session.web), now());
  // The clock runs here, so an expired challenge ends the attempt without waiting for the engine.
  useInterval(() => setTick((tick) => tick + 1), 1000, !attempt.ended && challenge !== null);
  return (
    <div className="ov-auth__step" data-testid="auth.webPending">
      <h1 id="auth.title" className="ov-auth__title">
        {t(attempt.ended ? 'auth.webEndedTitleWindows' : 'auth.webPendingTitleWindows')}
      </h1>
      <p className="ov-auth__detail">{t(attempt.detail)}</p>
      {!attempt.ended && (
        <p className="ov-auth__note" data-testid="auth.webPending.time">
          <span className="ov-text-mono">{WEBSITE_HOST}</span> · {t('auth.webTimeWindows', { p1: minutesAndSeconds(attempt.seconds) })}
        </p>
      )}
      {!attempt.ended && challenge?.openFailure && <PageNotOpened address={challenge.authorizationUri} failure={challenge.openFailure} />}
      {attempt.ended ? (
        <Button testId="auth.web.retry" block onClick={() => dispatch({ type: 'session.webSignInRestartRequested' })}>
          {t('auth.webRetryWindows')}
        </Button>
      ) : attempt.preparing ? (
        <Button testId="auth.web.preparing" block disabled>
          {t('auth.webPreparingWindows')}
        </Button>
      ) : (
        <Button testId="auth.web.reopen" block onClick={() => dispatch({ type: 'session.webSignInReopenRequested' })}>
          {t('auth.webReopenWindows')}
        </Button>
      )}
      <Button testId="auth.web.cancel" tier="tertiary" onClick={() => dispatch({ type: 'session.signInCancelRequested' })}>
        {t('common.cancel')}
      </Button>
    </div>
  );
}

/** Says why the browser shows no sign-in page; an address that could not be opened is offered to copy. */
function PageNotOpened({ address, failure }: { readonly address: string; readonly failure: WebPageOpenFailure }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  if (failure === 'refused') return <InlineError testId="auth.web.openFailed">{t('auth.webOpenRefusedWindows')}</InlineError>;
  return (
    <div className="ov-auth__address" data-testid="auth.web.openFailed">
      <InlineError testId="auth.web.openFailed.message">{t('auth.webOpenFailedWindows')}</InlineError>
      <output className="ov-auth__address-text ov-text-mono" data-testid="auth.web.address">
        {address}
      </output>
      <CopyButton
        testId="auth.web.copyAddress"
        label={t('auth.webCopyAddressWindows')}
        text={address}
        retention="ephemeral"
        write={() => dispatch({ type: 'session.webSignInAddressCopied' })}
      />
    </div>
  );
}

export function GuestChoice({ busy }: { readonly busy: boolean }) {
  const t = useTranslate();
  const dispatch = useDispatch();
  return (
    <div className="ov-auth__guest">
      <Button testId="auth.guest" tier="secondary" block disabled={busy} onClick={() => dispatch({ type: 'auth.guestChosen' })}>
        {t('auth.continueAsGuest')}
      </Button>
      <p className="ov-auth__note">{t('auth.guestNote')}</p>
    </div>
  );
}

export function DeviceCodeScreen() {
  const t = useTranslate();
  const i18n = useI18n();
  const dispatch = useDispatch();
  const session = useSelector(selectSession);
  const challenge = session.challenge;
  return (
    <div className="ov-auth__step" data-testid="auth.deviceCode">
      <h1 id="auth.title" className="ov-auth__title">
        {t('auth.title')}
      </h1>
      <p className="ov-auth__detail">{t('auth.signInDetail')}</p>
      <DeviceRevokedNotice />
      {session.lastError && <InlineError testId="auth.deviceCode.error">{errorText(session.lastError, i18n.locale, i18n)}</InlineError>}
      {challenge ? (
        <div className="ov-auth__code">
          <output className="ov-auth__user-code ov-text-mono" data-testid="auth.deviceCode.code">
            {challenge.userCode}
          </output>
          <span className="ov-auth__note ov-text-mono">{challenge.verificationUri}</span>
          <Button testId="auth.deviceCode.refresh" tier="secondary" onClick={() => dispatch({ type: 'session.signInRestartRequested' })}>
            {t('common.refresh')}
          </Button>
        </div>
      ) : (
        <Button
          testId="auth.deviceCode.start"
          block
          disabled={session.signInInFlight}
          onClick={() => dispatch({ type: 'session.signInRequested' })}
        >
          {t('auth.signIn')}
        </Button>
      )}
      <GuestChoice busy={false} />
    </div>
  );
}
