import type { Store } from '../core';
import { bootstrapRetryable } from '../slices/bootstrap';
import type { AppState } from '../state';
import type { Watcher } from './watcher';

const BASE_DELAY_MS = 5000;
const MAX_DELAY_MS = 30000;

/** Retries a transient bootstrap failure while the link is ready: at once after a new link, then 5, 10, 20, 30 s. */
export function startBootstrapRetry(store: Store<AppState>): Watcher {
  let last = store.getState();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let attempts = 0;
  let immediate = false;
  let stopped = false;

  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const schedule = () => {
    const state = store.getState();
    if (stopped || timer !== null || !bootstrapRetryable(state)) return;
    const revision = state.bootstrap.requestRevision;
    const wasImmediate = immediate;
    const delay = wasImmediate ? 0 : Math.min(BASE_DELAY_MS * 2 ** Math.min(attempts, 3), MAX_DELAY_MS);
    timer = setTimeout(() => {
      timer = null;
      const now = store.getState();
      if (stopped || !bootstrapRetryable(now) || now.bootstrap.requestRevision !== revision) return;
      immediate = false;
      if (!wasImmediate) attempts++;
      store.dispatch({ type: 'bootstrap.retryRequested' });
    }, delay);
  };

  const unsubscribe = store.subscribe((state) => {
    const before = last;
    last = state;
    const linkChanged = state.connection.link !== before.connection.link;
    if (linkChanged) {
      attempts = 0;
      immediate = state.connection.link === 'ready';
    }
    const newRequest =
      state.bootstrap.requestRevision !== before.bootstrap.requestRevision &&
      state.bootstrap.phase.kind === 'loading' &&
      state.connection.link === 'ready';
    if (state.bootstrap.completed || newRequest) immediate = false;
    if (state.bootstrap.completed) attempts = 0;
    if (linkChanged || state.bootstrap !== before.bootstrap) cancel();
    schedule();
  });
  schedule();

  return {
    stop() {
      stopped = true;
      cancel();
      unsubscribe();
    },
  };
}
