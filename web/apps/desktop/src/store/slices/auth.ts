import { unchangedSlice, type SliceStep } from '../steps';

export interface AuthSlice {
  readonly step: { readonly kind: string; readonly [member: string]: unknown };
  readonly isBusy: boolean;
  readonly failure: unknown;
  readonly access: string;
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

export const authStep: SliceStep<AuthSlice> = unchangedSlice;
