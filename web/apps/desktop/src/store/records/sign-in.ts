import { HostError } from '../../host/host-error';
import { EMPTY_REFUSAL, refusalReason, type Refusal } from '../slices/auth';
import type { SessionAction } from '../slices/session';
import { isRow, nonEmpty, num, parseDate, row, text } from './values';

const WEB_FAILURES: ReadonlySet<string> = new Set(['denied', 'expired']);

/** The actions for one of the engine's sign-in status records. */
export function statusActions(value: unknown): SessionAction[] {
  const status = row(value);
  const webRequestId = nonEmpty(status.webRequestId);
  switch (status.state) {
    case 'signed-in':
      return [
        {
          type: 'session.established',
          ...(webRequestId !== null ? { webRequestId } : {}),
          accountLabel: text(row(status.account).fingerprint),
          enrollmentProblem: text(status.enrollmentProblem),
        },
      ];
    case 'pending': {
      if (!isRow(status.webVerification)) return [{ type: 'session.signInPending' }];
      return [webRestored(status.webVerification, 0)];
    }
    case 'signed-out': {
      const failure = text(status.webSignInFailure);
      if (failure !== null) {
        return [{ type: 'session.webSignInEnded', requestId: webRequestId, reason: WEB_FAILURES.has(failure) ? failure : 'failed' }];
      }
      return [
        {
          type: 'session.cleared',
          ...(webRequestId !== null ? { webRequestId } : {}),
          ...(status.signedOutReason === 'device_revoked' ? { signedOutReason: 'device_revoked' } : {}),
        },
      ];
    }
    default:
      return [{ type: 'session.cleared' }];
  }
}

export function webRestored(verification: unknown, generation: number): SessionAction {
  const record = row(verification);
  return {
    type: 'session.webSignInRestored',
    generation,
    requestId: text(record.requestId),
    authorizationUri: text(record.authorizationUri) ?? '',
    expiresAtUnixMs: parseDate(record.expiresAt),
  };
}

/** What a refused e-mail operation tells the form: codes and reasons only, never the engine's free text. */
export function refusalOf(error: unknown): Refusal {
  if (!(error instanceof HostError)) return EMPTY_REFUSAL;
  return { safeCode: error.code, reason: refusalReason(error.reason), retryAfterMs: num(error.retryAfterMs) };
}
