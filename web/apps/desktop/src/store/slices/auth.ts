import type { SecretTicket } from '../secret-channel';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export type AuthStep =
  { readonly kind: 'signIn' | 'signInCode' | 'signUp' | 'reset' | 'resetSent' } | { readonly kind: 'checkMail'; readonly email: string };

export type FailureKind =
  | 'invalidCredentials'
  | 'invalidSignInCode'
  | 'addressUnconfirmed'
  | 'weakPassword'
  | 'invalidAddress'
  | 'blocked'
  | 'offline'
  | 'serverUnavailable';

export type AuthFailure = { readonly kind: FailureKind; readonly untilUnixMs?: number };

/** The outcome of a refused e-mail operation; never the address or the password. */
export type Refusal = {
  readonly safeCode: string | null;
  readonly reason: 'unconfirmed' | 'weakPassword' | 'invalidAddress' | 'offline' | 'unavailable' | null;
  readonly retryAfterMs: number | null;
};

export interface AuthSlice {
  readonly step: AuthStep;
  readonly isBusy: boolean;
  readonly failure: AuthFailure | null;
  readonly access: 'account' | 'guest';
  readonly guestChosen: boolean;
  readonly presented: boolean;
  readonly supported: boolean;
}

export const initialAuth: AuthSlice = {
  step: { kind: 'signIn' },
  isBusy: false,
  failure: null,
  access: 'account',
  guestChosen: false,
  presented: false,
  supported: true,
};

export const FAILURE_KEYS: Readonly<Record<FailureKind, string>> = {
  invalidCredentials: 'auth.failure_credentials',
  invalidSignInCode: 'auth.failure_sign_in_code',
  addressUnconfirmed: 'auth.failure_unconfirmed',
  weakPassword: 'auth.failure_weak_password',
  invalidAddress: 'auth.failure_invalid_address',
  blocked: 'auth.failure_blocked',
  offline: 'auth.failure_offline',
  serverUnavailable: 'auth.failure_unavailable',
};

export type AuthAction =
  | { readonly type: 'auth.stepChanged'; readonly step: AuthStep }
  /** The password waits in the secret channel under `password`; the action carries only the ticket. */
  | {
      readonly type: 'auth.submitted';
      readonly intent: 'signIn' | 'signUp';
      readonly email: string;
      readonly password: SecretTicket<string>;
    }
  | { readonly type: 'auth.resendRequested'; readonly email: string }
  | { readonly type: 'auth.resetRequested'; readonly email: string }
  | { readonly type: 'auth.signUpAccepted'; readonly email: string }
  | { readonly type: 'auth.resendAccepted' }
  | { readonly type: 'auth.resetAccepted' }
  | { readonly type: 'auth.refused'; readonly refusal: Refusal; readonly nowUnixMs: number }
  | { readonly type: 'auth.unavailable' }
  | { readonly type: 'auth.guestChosen' }
  | { readonly type: 'auth.guestChoiceRestored'; readonly chosen: boolean }
  | { readonly type: 'auth.signInPresented' }
  | { readonly type: 'auth.left' };

/** The password sign-in or sign-up, run by the session's auth effects. */
export type PasswordEffect = {
  readonly kind: 'auth.submitPassword';
  readonly intent: 'signIn' | 'signUp';
  readonly email: string;
  readonly password: SecretTicket<string>;
};

export type AuthFlowEffect =
  | { readonly kind: 'authFlow.resendVerification'; readonly email: string }
  | { readonly kind: 'authFlow.resetPassword'; readonly email: string }
  | { readonly kind: 'authFlow.saveGuestChoice'; readonly chosen: boolean };

const REASONS: Readonly<Record<string, Refusal['reason']>> = {
  address_unconfirmed: 'unconfirmed',
  weak_password: 'weakPassword',
  invalid_address: 'invalidAddress',
};

/** The engine's refusal reason in the form the form shows; null for anything it does not name. */
export const refusalReason = (reason: string | null): Refusal['reason'] =>
  reason !== null && Object.hasOwn(REASONS, reason) ? REASONS[reason]! : null;

const sameStep = (a: AuthStep, b: AuthStep) =>
  a.kind === b.kind && (a.kind !== 'checkMail' || (b.kind === 'checkMail' && a.email === b.email));

function failureOf(refusal: Refusal, step: AuthStep, nowUnixMs: number): AuthFailure {
  switch (refusal.reason) {
    case 'unconfirmed':
      return { kind: 'addressUnconfirmed' };
    case 'weakPassword':
      return { kind: 'weakPassword' };
    case 'invalidAddress':
      return { kind: 'invalidAddress' };
    case 'offline':
      return { kind: 'offline' };
    case 'unavailable':
      return { kind: 'serverUnavailable' };
    default:
      break;
  }
  switch (refusal.safeCode) {
    case 'E_AUTH_REJECTED':
    case 'E_SIGNIN_CODE_REJECTED':
      return { kind: step.kind === 'signInCode' ? 'invalidSignInCode' : 'invalidCredentials' };
    case 'E_AUTH_THROTTLED':
      return refusal.retryAfterMs !== null && refusal.retryAfterMs > 0
        ? { kind: 'blocked', untilUnixMs: nowUnixMs + refusal.retryAfterMs }
        : { kind: 'serverUnavailable' };
    case 'E_NETWORK':
      return { kind: 'offline' };
    default:
      return { kind: 'serverUnavailable' };
  }
}

const result = (slice: AuthSlice, effects: readonly Effect[] = NO_EFFECTS): SliceResult<AuthSlice> => ({ slice, effects });

export const authStep: SliceStep<AuthSlice> = (slice, a) => {
  const same = result(slice);
  switch (a.type) {
    case 'auth.stepChanged':
      if (slice.isBusy || (sameStep(slice.step, a.step) && slice.failure === null)) return same;
      return result({ ...slice, step: a.step, failure: null });
    case 'auth.submitted':
      if (!slice.supported || (slice.isBusy && slice.failure === null)) return same;
      return result({ ...slice, isBusy: true, failure: null }, [
        { kind: 'auth.submitPassword', intent: a.intent, email: a.email.trim(), password: a.password },
      ]);
    case 'auth.resendRequested':
    case 'auth.resetRequested':
      if (!slice.supported || slice.isBusy) return same;
      return result({ ...slice, isBusy: true, failure: null }, [
        { kind: a.type === 'auth.resendRequested' ? 'authFlow.resendVerification' : 'authFlow.resetPassword', email: a.email },
      ]);
    case 'auth.signUpAccepted':
      return result({ ...slice, isBusy: false, failure: null, step: { kind: 'checkMail', email: a.email } });
    case 'auth.resendAccepted':
      return slice.isBusy ? result({ ...slice, isBusy: false }) : same;
    case 'auth.resetAccepted':
      return result({ ...slice, isBusy: false, failure: null, step: { kind: 'resetSent' } });
    case 'auth.refused':
      return result({ ...slice, isBusy: false, failure: failureOf(a.refusal ?? EMPTY_REFUSAL, slice.step, a.nowUnixMs) });
    case 'auth.unavailable':
      return result({ ...slice, supported: false, isBusy: false });
    case 'auth.guestChosen':
      if (a.signedIn) return same;
      return result({ ...slice, access: 'guest', guestChosen: true, presented: false, failure: null, isBusy: false }, [
        { kind: 'authFlow.saveGuestChoice', chosen: true },
      ]);
    case 'auth.guestChoiceRestored': {
      const access = a.signedIn || !a.chosen ? 'account' : 'guest';
      if (slice.guestChosen === a.chosen && slice.access === access) return same;
      return result({ ...slice, guestChosen: a.chosen, access });
    }
    case 'auth.signInPresented':
      if (slice.access !== 'guest' || a.signedIn || slice.presented) return same;
      return result({ ...slice, presented: true, failure: null });
    case 'auth.left':
      if (!slice.guestChosen || !slice.presented) return same;
      return result({ ...slice, presented: false, access: 'guest', failure: null });
    case 'session.established':
      return result(
        { ...slice, access: 'account', guestChosen: false, presented: false, isBusy: false, failure: null, step: { kind: 'signIn' } },
        slice.guestChosen ? [{ kind: 'authFlow.saveGuestChoice', chosen: false }] : NO_EFFECTS,
      );
    case 'session.cleared':
      return result({
        ...slice,
        access: slice.guestChosen ? 'guest' : 'account',
        presented: false,
        isBusy: false,
        failure: null,
        step: { kind: 'signIn' },
      });
    default:
      return same;
  }
};

export const EMPTY_REFUSAL: Refusal = { safeCode: null, reason: null, retryAfterMs: null };
