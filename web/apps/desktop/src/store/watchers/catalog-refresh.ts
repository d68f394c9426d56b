import type { Store } from '../core';
import type { AppState } from '../state';

export const CATALOG_REFRESH_MS = 30000;

const TRIGGERS: Readonly<Record<string, (action: Record<string, unknown>) => boolean>> = {
  'shell.windowFocusChanged': (action) => action.focused === true,
  'shell.windowVisibilityChanged': (action) => action.visible === true,
  'shell.navigateTo': (action) => action.tab === 'locations',
};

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
    const trigger = Object.hasOwn(TRIGGERS, action.type) ? TRIGGERS[action.type] : undefined;
    if (trigger?.(action)) consider(state);
  });
  const online = () => consider(store.getState());
  view?.addEventListener('online', online);
  return () => {
    unsubscribe();
    view?.removeEventListener('online', online);
  };
}
