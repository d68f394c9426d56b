import { unchangedSlice } from '../steps';

export const initialSignInCodes = {
  list: { kind: 'loading' } as { readonly kind: string; readonly [member: string]: unknown },
  busy: { kind: 'idle' } as { readonly kind: string; readonly [member: string]: unknown },
  failure: null as string | null,
  shown: null as unknown,
  pendingRevokeId: null as string | null,
  lastRevoked: null as unknown,
  supported: true,
};

export type SignInCodesSlice = typeof initialSignInCodes;

export const signInCodesStep = unchangedSlice<SignInCodesSlice>;
