import { createContext, useCallback, useContext, useRef, useSyncExternalStore, type ReactNode } from 'react';
import type { AppStore } from './app-store';
import type { AppState } from './state';
import type { Dispatch } from './types';

const StoreContext = createContext<AppStore | null>(null);

export function StoreProvider({ store, children }: { store: AppStore; children?: ReactNode }) {
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

export function useStore(): AppStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error('useStore вне StoreProvider');
  return store;
}

/** The selector's value, computed again only when the state object or the selector changed. */
export function useSelector<T>(selector: (state: AppState) => T): T {
  const store = useStore();
  const memo = useRef<{ state: AppState; selector: (state: AppState) => T; value: T } | null>(null);
  const read = useCallback(() => {
    const state = store.getState();
    const last = memo.current;
    if (last && last.state === state && last.selector === selector) return last.value;
    const value = selector(state);
    memo.current = { state, selector, value };
    return value;
  }, [store, selector]);
  return useSyncExternalStore(store.subscribe, read, read);
}

export function useDispatch(): Dispatch {
  return useStore().dispatch;
}
