import type { SessionSlice } from './session';

/** Fleet locations need an account whose entitlement has not run out. */
export const canUseFleet = (session: Pick<SessionSlice, 'isAuthenticated' | 'entitlementExpired'>) =>
  session.isAuthenticated && !session.entitlementExpired;
