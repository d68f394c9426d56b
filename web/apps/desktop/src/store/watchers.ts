import type { Store } from './core';
import type { AppState } from './state';
import { startCatalogRefresh } from './watchers/catalog-refresh';
import { startConnectOnLaunch } from './watchers/connect-on-launch';

/**
 * Starts the boot-time watchers: connect-on-launch (armed only in the main window when the stored choice asks
 * for it) and the location-list refresh. Returns their removers in order.
 */
export function startBootWatchers(store: Store<AppState>, connectOnLaunchArmed: boolean, now: () => number = Date.now): (() => void)[] {
  const removers: (() => void)[] = [];
  if (connectOnLaunchArmed) removers.push(startConnectOnLaunch(store));
  removers.push(startCatalogRefresh(store, now));
  return removers;
}
