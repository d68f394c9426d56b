import { describe, expect, it } from 'vitest';
import { location } from '../../../test/locations';
import { stateWith, tunnelSnapshot } from '../../../test/store-harness';
import { createStore } from '../core';
import { rootReducer } from '../root-reducer';
import type { AppState } from '../state';
import type { Action } from '../types';
import { startConnectOnLaunch } from './connect-on-launch';

function launch(initial: AppState) {
  const actions: Action[] = [];
  const store = createStore(initial, { reducer: rootReducer, handlers: [{ canHandle: () => true, handle: () => {} }] });
  store.subscribeActions((action) => actions.push(action));
  startConnectOnLaunch(store);
  return { store, connects: () => actions.filter((a) => a.type === 'connection.connectRequested') };
}

const armed = () =>
  stateWith({
    settings: { connectOnLaunch: true },
    session: { isAuthenticated: true, entitlementStatus: 'active' },
    catalog: { locations: [location('de-1')], selectedLocationId: 'de-1' },
    bootstrap: { completed: true, phase: { kind: 'content' } },
  });

const stopped: Action = { type: 'service.statusChanged', snapshot: tunnelSnapshot('disconnected') };

describe('connect on launch', () => {
  it('connects once after a fresh status on a ready link', () => {
    const { store, connects } = launch(armed());
    store.dispatch(stopped);
    expect(connects()).toEqual([]);
    store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    expect(connects()).toEqual([]);
    store.dispatch(stopped);
    expect(connects()).toEqual([{ type: 'connection.connectRequested', locationId: 'de-1' }]);
    store.dispatch({ type: 'service.linkChanged', link: 'disconnected' });
    store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    store.dispatch(stopped);
    expect(connects()).toHaveLength(1);
  });

  it.each<[string, Action]>([
    ['the user presses disconnect first', { type: 'connection.disconnectRequested' }],
    ['the user signs in first', { type: 'session.signInRequested' }],
  ])('does nothing when %s', (_name, first) => {
    const { store, connects } = launch(armed());
    store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    store.dispatch(first);
    store.dispatch(stopped);
    expect(connects()).toEqual([]);
  });

  it('waits while the selected location cannot be used', () => {
    const state = armed();
    const { store, connects } = launch({
      ...state,
      catalog: { ...state.catalog, locations: [location('de-1', { availability: 'maintenance' })] },
    });
    store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    store.dispatch(stopped);
    expect(connects()).toEqual([]);
  });
});
