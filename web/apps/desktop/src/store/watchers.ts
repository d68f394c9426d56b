import type { Store } from './core';
import type { AppState } from './state';

/**
 * Starts the boot-time watchers: connect-on-launch (armed only in the main window when the stored choice asks
 * for it) and the location-list refresh. Each joins here with its slice; returns their removers in order.
 */
export function startBootWatchers(_store: Store<AppState>, _connectOnLaunchArmed: boolean): (() => void)[] {
  return [];
}
