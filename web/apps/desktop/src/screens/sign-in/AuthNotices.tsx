import { useState } from 'react';
import { AdvisoryNotice, InlineError, useInterval } from '../../design';
import { useI18n, useTranslate } from '../../i18n';
import { camelCaseKey } from '../../i18n/lookup';
import { errorText } from '../../store/app-error';
import { useSelector } from '../../store/hooks';
import { FAILURE_KEYS, type AuthFailure } from '../../store/slices/auth';
import type { AppState } from '../../store/state';
import { secondsLeft } from './sign-in-time';

const selectRevoked = (state: AppState) => state.session.signedOutReason === 'device_revoked';
const selectFailure = (state: AppState) => state.auth.failure;
const selectLastError = (state: AppState) => state.session.lastError;

/** Seconds until a block lifts, counted down every second while it holds. */
export function useBlockSeconds(failure: AuthFailure | null, now: () => number): number {
  const until = failure?.kind === 'blocked' ? failure.untilUnixMs : undefined;
  const [, setTick] = useState(0);
  const left = secondsLeft(until, now());
  useInterval(() => setTick((tick) => tick + 1), 1000, left > 0);
  return left;
}

export function DeviceRevokedNotice() {
  const t = useTranslate();
  const revoked = useSelector(selectRevoked);
  if (!revoked) return null;
  return (
    <AdvisoryNotice tone="warning" title={t('auth.deviceRevoked.title')}>
      {t('auth.deviceRevoked.detail')}
    </AdvisoryNotice>
  );
}

export function FailureNotice({ now }: { readonly now: () => number }) {
  const t = useTranslate();
  const failure = useSelector(selectFailure);
  const left = useBlockSeconds(failure, now);
  if (!failure) return null;
  return (
    <InlineError testId="auth.failure">
      {t(camelCaseKey(FAILURE_KEYS[failure.kind]))}
      {failure.kind === 'blocked' && left > 0 && <span className="ov-auth__retry"> {t('auth.retryIn', { p1: left })}</span>}
    </InlineError>
  );
}

const WEB_ERRORS: Readonly<Record<string, string>> = {
  E_AUTH_WEB_BLOCKED: 'auth.webBlockedWindows',
  E_UNKNOWN_OP: 'auth.webUnsupportedWindows',
  E_AUTH_WEB_UNSUPPORTED: 'auth.webUnsupportedWindows',
};

export function WebFailureNotice() {
  const t = useTranslate();
  const i18n = useI18n();
  const error = useSelector(selectLastError);
  if (!error) return null;
  const key = error.safeCode ? WEB_ERRORS[error.safeCode] : undefined;
  return <InlineError testId="auth.webFailure">{key ? t(key) : errorText(error, i18n.locale, i18n)}</InlineError>;
}
