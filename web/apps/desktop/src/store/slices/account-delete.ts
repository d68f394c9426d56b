import type { AppError } from '../app-error';
import type { Confirmation } from '../shell/notices';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS } from '../types';

export interface AccountDeleteSlice {
  readonly isDeleting: boolean;
  readonly supported: boolean;
  readonly failure: AppError | null;
}

export const initialAccountDelete: AccountDeleteSlice = { isDeleting: false, supported: true, failure: null };

export type AccountDeleteAction =
  | { readonly type: 'accountDelete.requested' }
  | { readonly type: 'accountDelete.confirmed' }
  | { readonly type: 'accountDelete.accepted' }
  | { readonly type: 'accountDelete.failed'; readonly error: AppError }
  | { readonly type: 'accountDelete.unavailable' };

export type AccountDeleteEffect = { readonly kind: 'accountDelete.delete' };

export const canDeleteAccount = (slice: AccountDeleteSlice, signedIn: boolean) => signedIn && slice.supported && !slice.isDeleting;

const CONFIRM_DELETE: Confirmation = {
  titleKey: 'account.delete_confirm_title',
  messageKey: 'account.delete_confirm_message',
  confirmKey: 'account.delete_confirm_action',
  destructive: true,
  confirm: { type: 'accountDelete.confirmed' },
};

export const accountDeleteStep: SliceStep<AccountDeleteSlice> = (slice, a): SliceResult<AccountDeleteSlice> => {
  const same = { slice, effects: NO_EFFECTS };
  switch (a.type) {
    case 'accountDelete.requested':
      return canDeleteAccount(slice, a.signedIn) ? { slice, effects: NO_EFFECTS, shell: { confirmation: CONFIRM_DELETE } } : same;
    case 'accountDelete.confirmed':
      if (!canDeleteAccount(slice, a.signedIn)) return same;
      // The tunnel goes down first, so that nothing is left connected on an account that no longer exists.
      return {
        slice: { ...slice, isDeleting: true, failure: null },
        effects: [{ kind: 'ipc.stop' }, { kind: 'accountDelete.delete' }],
        shell: { confirmation: null },
      };
    case 'accountDelete.accepted':
      return slice.isDeleting ? { slice: { ...slice, isDeleting: false }, effects: NO_EFFECTS } : same;
    case 'accountDelete.failed':
      return {
        slice: { ...slice, isDeleting: false, failure: a.error },
        effects: NO_EFFECTS,
        shell: { notice: { id: 'connection', tone: 'failure', titleKey: a.error.messageKey, safeCode: a.error.safeCode } },
      };
    case 'accountDelete.unavailable':
      return slice.supported || slice.isDeleting ? { slice: { ...slice, supported: false, isDeleting: false }, effects: NO_EFFECTS } : same;
    case 'session.cleared':
      return slice.isDeleting || slice.failure
        ? { slice: { ...initialAccountDelete, supported: slice.supported }, effects: NO_EFFECTS }
        : same;
    default:
      return same;
  }
};
