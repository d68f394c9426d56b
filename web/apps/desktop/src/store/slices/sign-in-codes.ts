import type { ShownSignInCode, SignInCodeTrace } from '../records/account';
import type { Confirmation } from '../shell/notices';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export type SignInCodeFailure = 'limitReached' | 'notRevealable' | 'notFound' | 'unavailable';

export type SignInCodeList =
  | { readonly kind: 'loading' }
  | { readonly kind: 'unavailable' }
  | { readonly kind: 'loaded'; readonly codes: readonly SignInCodeTrace[]; readonly limit: number | null };

export type SignInCodeBusy = { readonly kind: 'idle' } | { readonly kind: 'issuing' } | { readonly kind: 'code'; readonly id: string };

export interface RevokedCodes {
  readonly id: string;
  readonly revokedFamilies: number;
  readonly revokedSessions: number;
}

export interface SignInCodesSlice {
  readonly list: SignInCodeList;
  readonly busy: SignInCodeBusy;
  readonly failure: SignInCodeFailure | null;
  readonly shown: ShownSignInCode | null;
  readonly pendingRevokeId: string | null;
  readonly lastRevoked: RevokedCodes | null;
  readonly supported: boolean;
}

export const initialSignInCodes: SignInCodesSlice = {
  list: { kind: 'loading' },
  busy: { kind: 'idle' },
  failure: null,
  shown: null,
  pendingRevokeId: null,
  lastRevoked: null,
  supported: true,
};

export const SIGN_IN_CODE_FAILURE_KEYS: Readonly<Record<SignInCodeFailure, string>> = {
  limitReached: 'account.sign_in_code_limit',
  notRevealable: 'account.sign_in_code_not_revealable',
  notFound: 'account.sign_in_codes_unavailable',
  unavailable: 'account.sign_in_codes_unavailable',
};

export type SignInCodesAction =
  | { readonly type: 'signInCodes.loadRequested' }
  | { readonly type: 'signInCodes.loaded'; readonly codes: readonly SignInCodeTrace[]; readonly limit: number | null }
  | { readonly type: 'signInCodes.loadFailed' }
  | { readonly type: 'signInCodes.unavailable' }
  | { readonly type: 'signInCodes.issueSubmitted'; readonly label: string }
  | { readonly type: 'signInCodes.issued'; readonly shown: ShownSignInCode }
  | { readonly type: 'signInCodes.revealRequested'; readonly id: string }
  | { readonly type: 'signInCodes.revealed'; readonly shown: ShownSignInCode }
  | { readonly type: 'signInCodes.revokeRequested'; readonly id: string }
  | { readonly type: 'signInCodes.revokeConfirmed'; readonly id: string }
  | { readonly type: 'signInCodes.revoked'; readonly result: RevokedCodes }
  | {
      readonly type: 'signInCodes.failed';
      readonly failure: SignInCodeFailure;
      readonly id: string | null;
      readonly safeCode: string | null;
      readonly messageKey: string;
    }
  | { readonly type: 'signInCodes.failureDismissed' }
  | { readonly type: 'signInCodes.shownDismissed' }
  | { readonly type: 'signInCodes.revokedDismissed' }
  | { readonly type: 'signInCodes.copyRequested' };

export type SignInCodesEffect =
  | { readonly kind: 'signInCodes.list' }
  | { readonly kind: 'signInCodes.issue'; readonly label: string }
  | { readonly kind: 'signInCodes.reveal'; readonly id: string }
  | { readonly kind: 'signInCodes.revoke'; readonly id: string }
  | { readonly kind: 'signInCodes.copy'; readonly text: string };

/** Labels are 1 to 80 characters once trimmed. */
export const validCodeLabel = (label: string) => {
  const length = [...label.trim()].length;
  return length >= 1 && length <= 80;
};

export function canIssueCode(slice: SignInCodesSlice): boolean {
  if (!slice.supported || slice.list.kind !== 'loaded' || slice.busy.kind !== 'idle') return false;
  return slice.list.limit === null || slice.list.codes.length < slice.list.limit;
}

export const codeById = (slice: SignInCodesSlice, id: string): SignInCodeTrace | null =>
  slice.list.kind === 'loaded' ? (slice.list.codes.find((code) => code.id === id) ?? null) : null;

export const canRevealCode = (slice: SignInCodesSlice, code: SignInCodeTrace) =>
  slice.supported && code.revealable && slice.busy.kind === 'idle';

const IDLE: SignInCodeBusy = { kind: 'idle' };
const LIST: Effect = { kind: 'signInCodes.list' };

const revokeConfirmation = (id: string): Confirmation => ({
  titleKey: 'account.sign_in_code_revoke_title',
  messageKey: 'account.sign_in_code_revoke_message',
  confirmKey: 'account.sign_in_code_revoke',
  destructive: true,
  confirm: { type: 'signInCodes.revokeConfirmed', id },
});

const result = (slice: SignInCodesSlice, effects: readonly Effect[] = NO_EFFECTS): SliceResult<SignInCodesSlice> => ({ slice, effects });

export const signInCodesStep: SliceStep<SignInCodesSlice> = (slice, a) => {
  const same = result(slice);
  const loading = (): SignInCodesSlice => (slice.list.kind === 'loading' ? slice : { ...slice, list: { kind: 'loading' } });
  switch (a.type) {
    case 'session.established': {
      // Another account's codes are not this one's.
      const base = a.accountReplaced ? { ...initialSignInCodes, supported: slice.supported } : slice;
      if (!base.supported) return result(base);
      return result(base.list.kind === 'loading' ? base : { ...base, list: { kind: 'loading' } }, [LIST]);
    }
    case 'session.cleared':
      return slice === initialSignInCodes ? same : result({ ...initialSignInCodes, supported: slice.supported });
    case 'signInCodes.loadRequested':
      return slice.supported && a.signedIn ? result(loading(), [LIST]) : same;
    case 'signInCodes.loaded':
      return result({ ...slice, list: { kind: 'loaded', codes: a.codes, limit: a.limit } });
    case 'signInCodes.loadFailed':
      return result({ ...slice, list: { kind: 'unavailable' } });
    case 'signInCodes.unavailable':
      return result({ ...initialSignInCodes, supported: false, list: { kind: 'unavailable' } });
    case 'signInCodes.issueSubmitted': {
      if (!canIssueCode(slice) || !validCodeLabel(a.label)) return same;
      return result({ ...slice, busy: { kind: 'issuing' }, failure: null, lastRevoked: null }, [
        { kind: 'signInCodes.issue', label: a.label.trim() },
      ]);
    }
    case 'signInCodes.issued': {
      // A code is shown only for the request under way: one answered after a sign-out belongs to nobody here.
      if (slice.busy.kind !== 'issuing') return same;
      const trace = a.shown.trace;
      const list: SignInCodeList =
        slice.list.kind === 'loaded'
          ? {
              ...slice.list,
              codes: slice.list.codes.some((code) => code.id === trace.id)
                ? slice.list.codes.map((code) => (code.id === trace.id ? trace : code))
                : [...slice.list.codes, trace],
            }
          : slice.list;
      const effects = slice.list.kind !== 'loaded' && slice.supported ? [LIST] : NO_EFFECTS;
      return result({ ...slice, busy: IDLE, failure: null, shown: a.shown, list }, effects);
    }
    case 'signInCodes.revealRequested': {
      if (!slice.supported || slice.busy.kind !== 'idle') return same;
      const code = codeById(slice, a.id);
      if (!code) return same;
      if (!code.revealable) return result({ ...slice, failure: 'notRevealable' });
      return result({ ...slice, busy: { kind: 'code', id: code.id } }, [{ kind: 'signInCodes.reveal', id: code.id }]);
    }
    case 'signInCodes.revealed':
      return slice.busy.kind === 'code' ? result({ ...slice, busy: IDLE, shown: a.shown }) : same;
    case 'signInCodes.revokeRequested': {
      if (!slice.supported || slice.busy.kind !== 'idle' || !codeById(slice, a.id)) return same;
      return { slice: { ...slice, pendingRevokeId: a.id }, effects: NO_EFFECTS, shell: { confirmation: revokeConfirmation(a.id) } };
    }
    case 'shell.confirmationDismissed':
      return slice.pendingRevokeId === null ? same : result({ ...slice, pendingRevokeId: null });
    case 'signInCodes.revokeConfirmed':
      if (!slice.supported || slice.busy.kind !== 'idle') return same;
      return {
        slice: { ...slice, busy: { kind: 'code', id: a.id }, pendingRevokeId: null },
        effects: [{ kind: 'signInCodes.revoke', id: a.id }],
        shell: { confirmation: null },
      };
    case 'signInCodes.revoked': {
      const id = a.result.id;
      const list: SignInCodeList =
        slice.list.kind === 'loaded' ? { ...slice.list, codes: slice.list.codes.filter((code) => code.id !== id) } : slice.list;
      return result({
        ...slice,
        busy: IDLE,
        failure: null,
        lastRevoked: a.result,
        list,
        shown: slice.shown?.trace.id === id ? null : slice.shown,
      });
    }
    case 'signInCodes.failed': {
      // A refusal to issue more codes means the account has none left to give: keep the button off quietly.
      if (a.safeCode === 'E_FORBIDDEN' && slice.busy.kind === 'issuing' && slice.list.kind === 'loaded') {
        return result({ ...slice, busy: IDLE, list: { ...slice.list, limit: 0 } });
      }
      const effects = a.failure === 'notFound' && slice.supported ? [LIST] : NO_EFFECTS;
      return result({ ...slice, busy: IDLE, failure: a.failure }, effects);
    }
    case 'signInCodes.failureDismissed':
      return slice.failure === null ? same : result({ ...slice, failure: null });
    case 'signInCodes.shownDismissed':
      return slice.shown === null ? same : result({ ...slice, shown: null });
    case 'signInCodes.revokedDismissed':
      return slice.lastRevoked === null ? same : result({ ...slice, lastRevoked: null });
    case 'signInCodes.copyRequested':
      return slice.shown ? result(slice, [{ kind: 'signInCodes.copy', text: slice.shown.code }]) : same;
    default:
      return same;
  }
};
