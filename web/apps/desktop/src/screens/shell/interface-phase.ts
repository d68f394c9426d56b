import type { AppState } from '../../store/state';

export type InterfacePhase = 'bootstrap' | 'authentication' | 'main';

/** Which of the three faces the window shows, recomputed from the state. */
export function interfacePhase(state: AppState): InterfacePhase {
  if (!state.bootstrap.completed) return 'bootstrap';
  // Maintenance shows the main layout so that its gate covers something familiar.
  if (state.bootstrap.maintenance) return 'main';
  if (state.session.phase.kind === 'loading') return 'bootstrap';
  const signInRequired = !state.session.isAuthenticated && (state.auth.access !== 'guest' || state.auth.presented);
  return signInRequired ? 'authentication' : 'main';
}

export type LayoutMode = 'phone' | 'wide';

export interface WindowLayout {
  readonly mode: LayoutMode;
  /** The inspector's width in CSS pixels, or null when the window has no room for one. */
  readonly inspector: number | null;
}

export const PHONE_BELOW_PX = 820;
const SIDEBAR_PX = 260;
const CONTENT_PX = 560;
const INSPECTOR_MIN_PX = 360;

export function windowLayout(innerWidth: number): WindowLayout {
  if (innerWidth < PHONE_BELOW_PX) return { mode: 'phone', inspector: null };
  const room = innerWidth - SIDEBAR_PX - CONTENT_PX;
  return { mode: 'wide', inspector: room >= INSPECTOR_MIN_PX ? room : null };
}
