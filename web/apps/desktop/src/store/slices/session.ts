import type { Confirmation } from '../shell/notices';
import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import type { CarriedAction } from '../actions';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Action, type Effect } from '../types';
import {
  NO_WEB_SIGN_IN,
  webChallenge,
  webRequestId,
  webSignInActive,
  webSignInOver,
  type WebChallenge,
  type WebPageOpenFailure,
  type WebSignIn,
} from '../web-sign-in';

export type DeviceChallenge = {
  readonly userCode: string;
  readonly verificationUri: string;
  readonly verificationUriComplete: string | null;
  readonly expiresAtUnixMs: number | null;
};

export interface SessionSlice {
  readonly phase: Phase;
  readonly isAuthenticated: boolean;
  readonly wasAuthenticated: boolean;
  readonly accountLabel: string | null;
  readonly ortavoId: string | null;
  readonly enrollmentProblem: string | null;
  readonly entitlementStatus: string | null;
  readonly standing: string | null;
  readonly entitlementExpired: boolean;
  readonly planName: string | null;
  readonly expiresAtUnixMs: number | null;
  readonly quotaUsedBytes: number | null;
  readonly quotaLimitBytes: number | null;
  readonly deviceLimit: number | null;
  readonly trialInFlight: boolean;
  readonly trialRefusal: string | null;
  readonly signInInFlight: boolean;
  readonly challenge: DeviceChallenge | null;
  readonly webSignInGeneration: number;
  readonly web: WebSignIn;
  readonly signedOutReason: string | null;
  readonly dismissedWebUri: string | null;
  readonly lastError: AppError | null;
}

export const initialSession: SessionSlice = {
  phase: LOADING,
  isAuthenticated: false,
  wasAuthenticated: false,
  accountLabel: null,
  ortavoId: null,
  enrollmentProblem: null,
  entitlementStatus: null,
  standing: null,
  entitlementExpired: false,
  planName: null,
  expiresAtUnixMs: null,
  quotaUsedBytes: null,
  quotaLimitBytes: null,
  deviceLimit: null,
  trialInFlight: false,
  trialRefusal: null,
  signInInFlight: false,
  challenge: null,
  webSignInGeneration: 0,
  web: NO_WEB_SIGN_IN,
  signedOutReason: null,
  dismissedWebUri: null,
  lastError: null,
};

type WebIssue = {
  readonly generation: number;
  readonly requestId: string | null;
  readonly authorizationUri: string;
  readonly expiresAtUnixMs: number | null;
};

export type EntitlementLoaded = {
  readonly type: 'session.entitlementLoaded';
  readonly status: string;
  readonly planName: string | null;
  readonly expiresAtUnixMs: number | null;
  readonly quotaUsedBytes: number | null;
  readonly quotaLimitBytes: number | null;
  readonly deviceLimit: number | null;
  readonly accountStatus: string | null;
  readonly ortavoId?: string | null;
};

export type SessionAction =
  | { readonly type: 'session.webSignInRequested' }
  | { readonly type: 'session.webSignInRestartRequested' }
  | ({ readonly type: 'session.webSignInIssued' } & WebIssue)
  | ({ readonly type: 'session.webSignInRestored' } & WebIssue)
  | { readonly type: 'session.webSignInReopenRequested' }
  | {
      readonly type: 'session.webSignInPageFailed';
      readonly generation: number;
      readonly uri: string;
      readonly failure: WebPageOpenFailure;
    }
  | { readonly type: 'session.webSignInAddressCopied' }
  | { readonly type: 'session.webSignInFailed'; readonly generation: number; readonly error: AppError }
  | { readonly type: 'session.webSignInEnded'; readonly requestId: string | null; readonly reason: string }
  | { readonly type: 'session.signInRequested' }
  | ({ readonly type: 'session.signInCodeIssued' } & DeviceChallenge)
  | { readonly type: 'session.signInPending' }
  | { readonly type: 'session.signInRestartRequested' }
  | { readonly type: 'session.signInCancelRequested' }
  | { readonly type: 'session.activationSubmitted'; readonly code: string }
  | {
      readonly type: 'session.established';
      readonly accountLabel: string | null;
      readonly enrollmentProblem: string | null;
      readonly webRequestId?: string;
    }
  | { readonly type: 'session.trialRequested' }
  | { readonly type: 'session.trialRefused'; readonly reason: string | null }
  | { readonly type: 'session.trialFailed'; readonly error: AppError }
  | EntitlementLoaded
  | { readonly type: 'session.entitlementUnknown' }
  | { readonly type: 'session.cleared'; readonly webRequestId?: string; readonly signedOutReason?: string }
  | { readonly type: 'session.failed'; readonly error: AppError }
  | { readonly type: 'session.signOutRequested' }
  | { readonly type: 'session.signOutConfirmed' };

export type SessionEffect =
  | { readonly kind: 'auth.beginSignIn' }
  | { readonly kind: 'auth.beginWebSignIn'; readonly generation: number; readonly restart: boolean }
  | { readonly kind: 'auth.openWebSignInPage'; readonly generation: number; readonly uri: string }
  | { readonly kind: 'auth.revealAfterWebSignIn' }
  | { readonly kind: 'auth.copyWebSignInAddress'; readonly text: string }
  | { readonly kind: 'auth.openSignInPage'; readonly uri: string }
  | { readonly kind: 'auth.cancelSignIn' }
  | { readonly kind: 'auth.restartSignIn' }
  | { readonly kind: 'auth.activate'; readonly code: string }
  | { readonly kind: 'auth.signOut' }
  | { readonly kind: 'api.startTrial' }
  | { readonly kind: 'auth.restoreSession' };

const ENTITLEMENT_STANDINGS: Readonly<Record<string, string>> = {
  active: 'active',
  trial: 'trial',
  expired: 'expired',
  quota_exceeded: 'quotaExceeded',
  disabled: 'disabled',
  none: 'none',
};

/** The account's standing from the account status and the entitlement status. */
export function standingOf(accountStatus: string | null, entitlementStatus: string | null): string {
  const account = (accountStatus ?? 'active').toLowerCase();
  if (account === 'pending_deletion') return 'pendingDeletion';
  if (account === 'suspended') return 'suspended';
  if (account !== 'active') return 'unknown';
  const entitlement = (entitlementStatus ?? '').toLowerCase();
  return Object.hasOwn(ENTITLEMENT_STANDINGS, entitlement) ? ENTITLEMENT_STANDINGS[entitlement]! : 'unknown';
}

export { canUseFleet } from './fleet';
export const entitlementKnown = (session: SessionSlice) => session.entitlementStatus !== null;
export const trialEligible = (session: SessionSlice) =>
  entitlementKnown(session) && (session.standing === 'none' || (session.entitlementExpired && session.expiresAtUnixMs === null));
export const canRequestTrial = (session: SessionSlice) => trialEligible(session) && session.trialRefusal === null && !session.trialInFlight;

/**
 * True for an end, sign-out or sign-in that answers another web sign-in than the current one: a late answer
 * of an abandoned attempt must not end or replace the one under way.
 */
export function isStaleWebSignIn(session: SessionSlice, action: Action): boolean {
  switch (action.type) {
    case 'session.webSignInEnded':
      return !webSignInActive(session.web) || action.requestId === null || action.requestId !== webRequestId(session.web);
    case 'session.cleared':
    case 'session.established': {
      const requestId = action.webRequestId ?? null;
      const current = webRequestId(session.web);
      if (webSignInActive(session.web)) return requestId === null || requestId !== current;
      if (action.type === 'session.established' && requestId !== null && !session.isAuthenticated && session.webSignInGeneration > 0) {
        return true;
      }
      return requestId !== null && current !== null && requestId !== current;
    }
    default:
      return false;
  }
}

type Result = SliceResult<SessionSlice>;

const withSession = (session: SessionSlice, patch: Partial<SessionSlice>): SessionSlice => ({ ...session, ...patch });

/** What every end of a sign-in attempt clears, moving the generation on. */
const endedAttempt = (session: SessionSlice): Partial<SessionSlice> => ({
  signInInFlight: false,
  challenge: null,
  web: webSignInOver(session.web),
  webSignInGeneration: session.webSignInGeneration + 1,
});

const blank = (value: string | null | undefined) => value === null || value === undefined || value.trim() === '';

/** Whether a signed-in account is replaced by another, and whether the account is new to this session. */
export function accountTurn(before: SessionSlice, a: Extract<SessionAction, { type: 'session.established' }>) {
  const label = a.accountLabel ?? null;
  return {
    accountReplaced: before.isAuthenticated && label !== before.accountLabel,
    accountArrived: !before.isAuthenticated || label !== before.accountLabel,
  };
}

function established(before: SessionSlice, a: Extract<CarriedAction, { type: 'session.established' }>): Result {
  const label = a.accountLabel ?? null;
  const sameLabel = label !== null && label === before.accountLabel;
  const next = withSession(before, {
    ...endedAttempt(before),
    phase: { kind: 'content' },
    isAuthenticated: true,
    wasAuthenticated: true,
    web: { kind: 'none', lastRequestId: a.webRequestId ?? null },
    accountLabel: label,
    ortavoId: sameLabel ? before.ortavoId : null,
    enrollmentProblem: label === null ? (a.enrollmentProblem ?? null) : null,
    lastError: null,
  });
  const effects: Effect[] = [];
  if (webSignInActive(before.web)) effects.push({ kind: 'auth.revealAfterWebSignIn' });
  effects.push(
    { kind: 'api.loadCatalog', language: a.locale },
    { kind: 'api.loadPreferences' },
    { kind: 'api.loadDevices' },
    { kind: 'api.loadAccount' },
    { kind: 'ipc.requestStatus' },
    { kind: 'ipc.requestCapabilities' },
  );
  return { slice: next, effects };
}

const SIGN_OUT: Confirmation = {
  titleKey: 'settings.signOut.title',
  messageKey: 'settings.signOut.message',
  confirmKey: 'settings.signOut.confirm',
  destructive: true,
  confirm: { type: 'session.signOutConfirmed' },
};

function webIssue(s: SessionSlice, a: WebIssue, restore: boolean, authBusy: boolean): Result {
  const same = { slice: s, effects: NO_EFFECTS };
  if (a.generation !== s.webSignInGeneration || s.isAuthenticated || a.authorizationUri === s.dismissedWebUri) return same;
  if (!restore && !webSignInActive(s.web)) return same;
  if (restore && !webSignInActive(s.web) && a.generation > 0) return same;
  if (restore && (s.signInInFlight || authBusy)) return same;
  const challenge: WebChallenge = { authorizationUri: a.authorizationUri, expiresAtUnixMs: a.expiresAtUnixMs };
  const next = withSession(s, {
    signInInFlight: true,
    web: { kind: 'waiting', requestId: a.requestId, challenge },
    lastError: null,
  });
  return {
    slice: next,
    effects: restore ? NO_EFFECTS : [{ kind: 'auth.openWebSignInPage', generation: a.generation, uri: a.authorizationUri }],
  };
}

export const sessionStep: SliceStep<SessionSlice> = (s, a) => {
  const same: Result = { slice: s, effects: NO_EFFECTS };
  switch (a.type) {
    case 'auth.submitted':
    case 'auth.stepChanged':
      return s.lastError === null ? same : { slice: withSession(s, { lastError: null }), effects: NO_EFFECTS };
    case 'session.webSignInRequested':
    case 'session.webSignInRestartRequested': {
      const restart = a.type === 'session.webSignInRestartRequested';
      if (s.isAuthenticated || a.authBusy || (!restart && s.signInInFlight)) return same;
      const generation = s.webSignInGeneration + 1;
      return {
        slice: withSession(s, {
          webSignInGeneration: generation,
          web: { kind: 'starting' },
          challenge: null,
          lastError: null,
          signInInFlight: true,
        }),
        effects: [{ kind: 'auth.beginWebSignIn', generation, restart }],
      };
    }
    case 'session.webSignInIssued':
      return webIssue(s, a, false, false);
    case 'session.webSignInRestored':
      return webIssue(s, a, true, a.authBusy);
    case 'session.webSignInReopenRequested': {
      if (s.web.kind !== 'waiting') return same;
      // A new try forgets the last failure; failing again brings it back.
      const { openFailure: _forgotten, ...challenge } = s.web.challenge;
      return {
        slice: withSession(s, { web: { ...s.web, challenge } }),
        effects: [{ kind: 'auth.openWebSignInPage', generation: s.webSignInGeneration, uri: challenge.authorizationUri }],
      };
    }
    case 'session.webSignInPageFailed':
      if (a.generation !== s.webSignInGeneration || s.web.kind !== 'waiting' || s.web.challenge.authorizationUri !== a.uri) return same;
      return {
        slice: withSession(s, { web: { ...s.web, challenge: { ...s.web.challenge, openFailure: a.failure } } }),
        effects: NO_EFFECTS,
      };
    case 'session.webSignInAddressCopied':
      if (s.web.kind !== 'waiting') return same;
      return { slice: s, effects: [{ kind: 'auth.copyWebSignInAddress', text: s.web.challenge.authorizationUri }] };
    case 'session.webSignInFailed':
      if (a.generation !== s.webSignInGeneration || !webSignInActive(s.web)) return same;
      return { slice: withSession(s, { ...endedAttempt(s), lastError: a.error }), effects: NO_EFFECTS };
    case 'session.webSignInEnded':
      if (s.web.kind !== 'waiting' && s.web.kind !== 'ended') return same;
      return {
        slice: withSession(s, {
          signInInFlight: false,
          web: { kind: 'ended', requestId: s.web.requestId, reason: a.reason },
          webSignInGeneration: s.webSignInGeneration + 1,
        }),
        effects: NO_EFFECTS,
      };
    case 'session.signInRequested':
      if (s.signInInFlight) return same;
      return {
        slice: withSession(s, { signInInFlight: true, challenge: null, lastError: null }),
        effects: [{ kind: 'auth.beginSignIn' }],
      };
    case 'session.signInCodeIssued': {
      if (webSignInActive(s.web)) return same;
      const challenge: DeviceChallenge = {
        userCode: a.userCode,
        verificationUri: a.verificationUri,
        verificationUriComplete: a.verificationUriComplete,
        expiresAtUnixMs: a.expiresAtUnixMs,
      };
      const uri = !blank(a.verificationUriComplete) ? a.verificationUriComplete : !blank(a.verificationUri) ? a.verificationUri : null;
      return {
        slice: withSession(s, { challenge, signInInFlight: true, lastError: null }),
        effects: uri ? [{ kind: 'auth.openSignInPage', uri }] : NO_EFFECTS,
      };
    }
    case 'session.signInPending':
      if (s.signInInFlight) return same;
      if (s.webSignInGeneration > 0 && !a.authBusy) return same;
      if (s.challenge) return same;
      return { slice: withSession(s, { signInInFlight: true }), effects: NO_EFFECTS };
    case 'session.signInRestartRequested':
      return {
        slice: withSession(s, { signInInFlight: true, challenge: null, lastError: null }),
        effects: [{ kind: 'auth.restartSignIn' }],
      };
    case 'session.signInCancelRequested':
      if (!s.signInInFlight && !webSignInActive(s.web)) return same;
      return {
        slice: withSession(s, {
          ...endedAttempt(s),
          dismissedWebUri: webChallenge(s.web)?.authorizationUri ?? s.dismissedWebUri,
        }),
        effects: [{ kind: 'auth.cancelSignIn' }],
      };
    case 'session.activationSubmitted':
      if (s.signInInFlight) return same;
      return {
        slice: withSession(s, { signInInFlight: true, lastError: null }),
        effects: [{ kind: 'auth.activate', code: a.code }],
      };
    case 'session.established':
      return established(s, a);
    case 'session.trialRequested':
      if (!canRequestTrial(s)) return same;
      return { slice: withSession(s, { trialInFlight: true }), effects: [{ kind: 'api.startTrial' }] };
    case 'session.trialRefused':
      return { slice: withSession(s, { trialInFlight: false, trialRefusal: a.reason ?? null }), effects: NO_EFFECTS };
    case 'session.trialFailed':
      return {
        slice: withSession(s, { trialInFlight: false }),
        effects: NO_EFFECTS,
        shell: { snackbar: { messageKey: a.error.messageKey, severity: 'error', safeCode: a.error.safeCode } },
      };
    case 'session.entitlementLoaded': {
      const status = a.status;
      return {
        slice: withSession(s, {
          entitlementStatus: status,
          planName: a.planName,
          expiresAtUnixMs: a.expiresAtUnixMs,
          quotaUsedBytes: a.quotaUsedBytes,
          quotaLimitBytes: a.quotaLimitBytes,
          deviceLimit: a.deviceLimit,
          ...(a.ortavoId !== undefined && a.ortavoId !== null ? { ortavoId: a.ortavoId } : {}),
          trialInFlight: false,
          standing: standingOf(a.accountStatus, status),
          entitlementExpired: status !== 'active' && status !== 'trial',
        }),
        effects: NO_EFFECTS,
      };
    }
    case 'session.entitlementUnknown':
      return {
        slice: withSession(s, {
          entitlementStatus: null,
          planName: null,
          expiresAtUnixMs: null,
          quotaUsedBytes: null,
          quotaLimitBytes: null,
          deviceLimit: null,
          standing: null,
          entitlementExpired: false,
        }),
        effects: NO_EFFECTS,
      };
    case 'session.cleared':
      if (s.web.kind === 'starting') return same;
      return {
        slice: {
          ...initialSession,
          phase: { kind: 'unauthorized' },
          webSignInGeneration: s.webSignInGeneration + 1,
          dismissedWebUri: webChallenge(s.web)?.authorizationUri ?? s.dismissedWebUri,
          wasAuthenticated: s.wasAuthenticated || s.isAuthenticated,
          signedOutReason: a.signedOutReason ?? null,
        },
        effects: NO_EFFECTS,
      };
    case 'session.failed':
      return {
        slice: withSession(s, {
          ...endedAttempt(s),
          lastError: a.error,
          phase: s.isAuthenticated ? s.phase : { kind: 'unauthorized' },
        }),
        effects: NO_EFFECTS,
      };
    case 'session.signOutRequested':
      return { slice: s, effects: NO_EFFECTS, shell: { confirmation: SIGN_OUT } };
    case 'session.signOutConfirmed': {
      return {
        slice: s.signInInFlight || webSignInActive(s.web) ? withSession(s, endedAttempt(s)) : s,
        effects: [{ kind: 'ipc.stop' }, { kind: 'auth.signOut' }],
        shell: { confirmation: null },
      };
    }
    default:
      return same;
  }
};
