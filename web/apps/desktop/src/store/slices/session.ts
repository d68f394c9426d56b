import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import type { Action } from '../types';
import { unchangedState } from '../steps';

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
  readonly challenge: unknown;
  readonly webSignInGeneration: number;
  readonly webRequestId: string | null;
  readonly webSignInActive: boolean;
  readonly webChallenge: unknown;
  readonly webSignInFailure: string | null;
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
  webRequestId: null,
  webSignInActive: false,
  webChallenge: null,
  webSignInFailure: null,
  signedOutReason: null,
  dismissedWebUri: null,
  lastError: null,
};

export const sessionStep = unchangedState;

/**
 * True for an end, sign-out or sign-in that answers another web sign-in than the current one: a late answer
 * of an abandoned attempt must not end or replace the one under way.
 */
export function isStaleWebSignIn(session: SessionSlice, action: Action): boolean {
  const requestId = typeof action.webRequestId === 'string' ? action.webRequestId : null;
  switch (action.type) {
    case 'session.webSignInEnded': {
      const ended = typeof action.requestId === 'string' ? action.requestId : null;
      return !session.webSignInActive || ended === null || ended !== session.webRequestId;
    }
    case 'session.cleared':
    case 'session.established':
      if (session.webSignInActive) return requestId === null || requestId !== session.webRequestId;
      if (
        action.type === 'session.established' &&
        requestId !== null &&
        !session.isAuthenticated &&
        session.webSignInGeneration > 0
      ) {
        return true;
      }
      return requestId !== null && session.webRequestId !== null && requestId !== session.webRequestId;
    default:
      return false;
  }
}
