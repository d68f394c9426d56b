import type { Store } from '../core';
import { ownServerScreenShown } from '../slices/own-servers';
import type { AppState } from '../state';
import type { Watcher } from './watcher';

/**
 * Tells the own-server slice whether its settings screen is on view, so that its failures show there or as a
 * snackbar without the slice reading the shell. It follows every change at once, before any answer an effect
 * awaits can arrive, so no failure meets the old view.
 */
export function startOwnServersScreen(store: Store<AppState>): Watcher {
  const follow = (state: AppState) => {
    const shown = ownServerScreenShown(state.shell.activeTab, state.shell.settingsRoute);
    if (shown !== state.ownServers.screenShown) store.dispatch({ type: 'ownServers.screenShown', shown });
  };
  follow(store.getState());
  return { stop: store.subscribe(follow) };
}
