import { describe, expect, it, vi } from 'vitest';
import { harness, settle } from '../../test/store-harness';
import { engineEventActions } from './events';
import { displayStatus } from './slices/connection';

const tunnel = (state: string) => ({ tunnel: { state, locationId: 'nl-ams', protocolId: 'awg' } });

describe('the main road through the store', () => {
  it('fills bootstrap, account, locations and settings, then connects and disconnects as the events arrive', async () => {
    const h = harness({
      engine: {
        bootstrap: { bootstrap: { features: { 'connection.variants': false } } },
        'auth.status': { state: 'signed-in', account: { fingerprint: 'demo' } },
        status: tunnel('stopped'),
        capabilities: { capabilities: { engines: [{ protocolId: 'awg', engineId: 'awg-go' }] } },
        'killswitch.get': { killswitch: { mode: 'off', engaged: false } },
        'connection.mode.get': { connectionMode: { mode: 'tun', activeMode: 'tun', canChange: true, supportedModes: ['tun'] } },
        'locations.list': {
          catalog: {
            locations: [
              { id: 'nl-ams', country: 'Netherlands', city: 'Amsterdam', recommended: true, offers: [{ protocolId: 'awg' }] },
              { id: 'de-fra', country: 'Germany', city: 'Frankfurt', offers: [{ protocolId: 'awg' }] },
            ],
          },
        },
        'favorites.get': { locationIds: ['de-fra'], revision: 'f1' },
        'account.status': { entitlement: { status: 'active', planName: 'Pro' }, standing: 'ok', plans: [] },
        'notifications.list': { inbox: { items: [], readIds: [], fetchedAt: '2026-12-18T00:00:00Z' } },
        'latency.measure': {
          measurements: [
            { locationId: 'nl-ams', state: 'fresh', ms: 21 },
            { locationId: 'de-fra', state: 'fresh', ms: 34 },
          ],
        },
        start: tunnel('preparing'),
        stop: tunnel('stopping'),
      },
      runs: { api: { 'api.loadDevices': () => {} } },
    });
    const { store } = h;
    const event = (body: object) => {
      for (const action of engineEventActions({ seq: 1, ...body })) store.dispatch(action);
    };

    store.dispatch({ type: 'settings.restored', preference: 'system', locale: 'en', theme: 'dark', connectOnLaunch: false });
    store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    store.dispatch({ type: 'bootstrap.started' });
    await vi.waitFor(() => expect(store.getState().catalog.locations).toHaveLength(2));
    store.dispatch({ type: 'shell.navigateTo', tab: 'locations' });
    await settle();

    const filled = store.getState();
    expect(filled.bootstrap).toMatchObject({ completed: true, phase: { kind: 'content' } });
    expect(filled.session).toMatchObject({ isAuthenticated: true, accountLabel: 'demo', planName: 'Pro', standing: 'active' });
    expect(filled.catalog.selectedLocationId).toBe('nl-ams');
    expect(filled.favorites.ids).toEqual(['de-fra']);
    expect(filled.latency.frozenOrder).toEqual(['nl-ams', 'de-fra']);
    expect(filled.settings).toMatchObject({ theme: 'dark', serviceProtocolIds: ['awg'], connectionMode: { status: { mode: 'tun' } } });

    const phases: string[] = [];
    store.subscribe((state) => {
      const phase = displayStatus(state.connection);
      if (phases.at(-1) !== phase) phases.push(phase);
    });
    store.dispatch({ type: 'connection.connectRequested', locationId: 'nl-ams' });
    await settle();
    event({ event: 'state', ...tunnel('connecting') });
    event({ event: 'state', ...tunnel('connected') });
    event({
      event: 'traffic',
      traffic: { rxBytes: 100, txBytes: 50, rxBytesPerSecond: 10, txBytesPerSecond: 5, sampledAt: '2026-12-18T10:00:01Z' },
    });
    expect(store.getState().traffic.history).toHaveLength(1);
    store.dispatch({ type: 'connection.disconnectRequested' });
    await settle();
    event({ event: 'state', ...tunnel('stopped') });
    expect(phases).toEqual(['preparing', 'connecting', 'connected', 'disconnecting', 'disconnected']);
    expect(store.getState().traffic.history).toEqual([]);
    expect(store.getState().shell.notices).toEqual([]);
    expect(h.failed).toEqual([]);
    store.dispose();
  });
});
