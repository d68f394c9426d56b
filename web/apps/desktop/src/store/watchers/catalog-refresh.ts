import type { Store } from '../core';
import type { AppState } from '../state';
import type { Action } from '../types';

export const CATALOG_REFRESH_MS = 30000;

function triggers(action: Action): boolean {
  switch (action.type) {
    case 'shell.windowFocusChanged':
      return action.focused;
    case 'shell.windowVisibilityChanged':
      return action.visible;
    case 'shell.navigateTo':
      return action.tab === 'locations';
    default:
      return false;
  }
}

/** Refreshes the location list when the window comes to the front, at most every 30 s. */
export function startCatalogRefresh(
  store: Store<AppState>,
  now: () => number = Date.now,
  view: Pick<Window, 'addEventListener' | 'removeEventListener'> | null = typeof window === 'undefined' ? null : window,
): () => void {
  let lastAt: number | null = null;
  const consider = (state: AppState) => {
    const at = now();
    if (!state.session.isAuthenticated || state.connection.link !== 'ready') return;
    if (!state.shell.windowVisible || !state.shell.windowFocused) return;
    if (lastAt !== null && at - lastAt < CATALOG_REFRESH_MS) return;
    lastAt = at;
    store.dispatch({ type: 'catalog.refreshRequested' });
  };
  const unsubscribe = store.subscribeActions((action, state) => {
    if (triggers(action)) consider(state);
  });
  const online = () => consider(store.getState());
  view?.addEventListener('online', online);
  return () => {
    unsubscribe();
    view?.removeEventListener('online', online);
  };
}
