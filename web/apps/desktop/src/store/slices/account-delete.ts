import type { AppError } from '../app-error';
import { unchangedSlice } from '../steps';

export interface AccountDeleteSlice {
  readonly isDeleting: boolean;
  readonly supported: boolean;
  readonly failure: AppError | null;
}

export const initialAccountDelete: AccountDeleteSlice = { isDeleting: false, supported: true, failure: null };

export const accountDeleteStep = unchangedSlice<AccountDeleteSlice>;
