import type { Store } from '../core';
import { updateAvailable } from '../slices/update';
import type { AppState } from '../state';
import type { Watcher } from './watcher';

export const RECEIPT_KEY = 'ortavo.notifications.release-receipt';

export interface ReceiptStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function storedAt(storage: ReceiptStorage | null, version: string): number | null {
  try {
    const stored = JSON.parse(storage?.getItem(RECEIPT_KEY) ?? 'null') as { version?: unknown; at?: unknown } | null;
    const at = stored?.at;
    if (stored?.version !== version || typeof at !== 'number' || !Number.isSafeInteger(at) || at <= 0) return null;
    return Number.isNaN(new Date(at).getTime()) ? null : at;
  } catch {
    return null;
  }
}

/** Remembers when each update version was first seen, across restarts. */
export function startReleaseReceipt(store: Store<AppState>, now: () => number, storage: ReceiptStorage | null = defaultStorage()): Watcher {
  const check = (state: AppState) => {
    const version = state.update.version;
    if (!updateAvailable(state.update) || version === null || state.notifications.updateReceipt?.version === version) return;
    let at = storedAt(storage, version);
    if (at === null) {
      at = now();
      try {
        storage?.setItem(RECEIPT_KEY, JSON.stringify({ version, at }));
      } catch {
        // A page without storage only forgets the time at the next start.
      }
    }
    store.dispatch({ type: 'notifications.updateReceived', version, at });
  };
  const unsubscribe = store.subscribe(check);
  check(store.getState());
  return { stop: unsubscribe };
}

function defaultStorage(): ReceiptStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
