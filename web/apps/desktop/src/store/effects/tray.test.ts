import { describe, expect, it } from 'vitest';
import { recordingHost } from '../../../test/fake-host';
import { harness, settle, stateWith } from '../../../test/store-harness';
import { location } from '../../../test/locations';
import { createI18n } from '../../i18n/text-set';
import { mapServers } from '../records/own-server';
import type { TrayModel } from '../records/tray';
import type { AppState } from '../state';
import type { Effect } from '../types';
import type { EffectContext } from './context';
import { runFor } from './handlers';
import { trayRuns } from './tray';
import { composeTrayModel } from './tray-model';

const en = createI18n('en');
const sample = (medianMs: number, state: 'fresh' | 'stale') => ({
  medianMs,
  displayMs: null,
  state,
  sampleCount: 3,
  measuredAtUnixMs: 0,
  scope: 'x',
});
const traffic = { rxBytes: 1_500_000, txBytes: 2_000, rxBytesPerSecond: 12_000, txBytesPerSecond: 900, sampledAtUnixMs: 0 };
const ready = (patch: Partial<AppState['connection']> = {}) => ({ link: 'ready', ...patch });

describe('tray model', () => {
  type Case = [name: string, state: AppState, expected: Partial<TrayModel>, panel?: Partial<NonNullable<TrayModel['panel']>>];
  const cases: Case[] = [
    [
      'without the engine',
      stateWith({}),
      {
        icon: 'unreachable',
        tooltip: 'Ortavo — Service unavailable',
        trafficLabel: 'Service unavailable',
        canConnect: false,
        canDisconnect: false,
        supportUnread: false,
      },
      { statusLabel: 'Service unavailable', locationLabel: 'Choose a location', locationId: null, downloadSpeed: null, theme: 'dark' },
    ],
    [
      'disconnected with a ready link',
      stateWith({ connection: ready() }),
      { icon: 'disconnected', tooltip: 'Ortavo — Not protected', canConnect: true, canDisconnect: false, disconnectLabel: 'Disconnect' },
    ],
    [
      'connecting: the disconnect item cancels',
      stateWith({ connection: ready({ intent: 'connecting' }) }),
      { icon: 'working', canConnect: false, canDisconnect: true, disconnectLabel: 'Cancel' },
    ],
    [
      'a command in flight commands nothing',
      stateWith({ connection: ready({ reported: 'connected', commandInFlight: true }) }),
      { icon: 'protected', canConnect: false, canDisconnect: false },
    ],
    [
      'connected with traffic, in tunnel mode over a known protocol',
      stateWith({
        connection: ready({ reported: 'connected', locationId: 'ams', protocolId: 'awg' }),
        catalog: {
          locations: [location('ams', { cityName: 'Amsterdam', countryName: 'Netherlands', countryCode: 'NL' })],
          selectedLocationId: null,
        },
        traffic: { history: [traffic] },
        settings: { connectionMode: { ...stateWith({}).settings.connectionMode, status: { mode: 'tun' } } },
      }),
      { icon: 'protected', canDisconnect: true, trafficLabel: 'Download 1.5 MB · Upload 2 kB' },
      {
        statusLabel: 'Protected',
        detailLabel: 'VPN (all traffic) · AWG 2',
        locationLabel: 'Amsterdam, Netherlands',
        locationId: 'ams',
        countryCode: 'NL',
        downloadSpeed: '12 kB/s',
        uploadSpeed: '900 bytes/s',
      },
    ],
    [
      'reconnecting keeps the traffic line but shows no speeds',
      stateWith({ connection: ready({ reported: 'reconnecting' }), traffic: { history: [traffic] } }),
      { icon: 'degraded', trafficLabel: 'Download 1.5 MB · Upload 2 kB', disconnectLabel: 'Cancel' },
      { downloadSpeed: null, uploadSpeed: null },
    ],
    [
      'failed: the selection, not the failed tunnel, names the location',
      stateWith({
        connection: ready({ reported: 'failed', locationId: 'ams' }),
        catalog: { locations: [location('ams'), location('rome', { countryName: '' })], selectedLocationId: 'rome' },
      }),
      { icon: 'failed', canConnect: true },
      { statusLabel: 'Connection failed', locationLabel: 'rome', locationId: 'rome' },
    ],
    [
      'a light system scheme and reduced motion',
      stateWith({ settings: { theme: 'system', stillness: true } }),
      {},
      { theme: 'light', reducedMotion: true },
    ],
    ['a stored theme wins over the system scheme', stateWith({ settings: { theme: 'dark' } }), {}, { theme: 'dark', reducedMotion: false }],
  ];

  it.each(cases)('%s', (_name, state, expected, panel) => {
    const scheme = state.settings.theme === 'system' && state.settings.stillness ? 'light' : 'dark';
    const model = composeTrayModel(state, en, scheme);
    expect(model).toMatchObject(expected);
    if (panel) expect(model.panel).toMatchObject(panel);
  });

  it('carries the labels of the interface language and the panel texts', () => {
    const model = composeTrayModel(stateWith({}), createI18n('ru'), 'dark');
    expect(model).toMatchObject({ openLabel: 'Открыть Ortavo', quitLabel: 'Выход', connectLabel: expect.any(String) });
    expect(model.panel).toMatchObject({ hideLabel: 'Закрыть', unavailableLabel: 'Управление VPN недоступно. Откройте приложение.' });
  });

  it('takes the first five favourites in location order, own servers first, with fresh latencies only', () => {
    const catalog = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => location(id, { countryName: '' }));
    const state = stateWith({
      catalog: { locations: catalog },
      ownServers: { servers: mapServers([{ id: 'box', name: '', country: 'DE' }]) },
      favorites: { ids: ['f', 'e', 'd', 'c', 'b', 'a', 'selfhost:box'] },
      latency: { samples: { 'selfhost:box': sample(41.6, 'fresh'), a: sample(80, 'stale') } },
    });
    const favorites = composeTrayModel(state, en, 'dark').favorites;
    expect(favorites.map((favorite) => favorite.id)).toEqual(['selfhost:box', 'a', 'b', 'c', 'd']);
    expect(favorites[0]).toEqual({ id: 'selfhost:box', label: 'Germany', countryCode: 'DE', latencyLabel: '42 ms' });
    expect(favorites[1]).toMatchObject({ latencyLabel: null });
  });
});

describe('tray effect', () => {
  it('sends the model after a listed action', async () => {
    const models: unknown[] = [];
    const { store, failed } = harness({ host: { trayUpdate: async (model) => void models.push(model) }, runs: { tray: trayRuns } });
    store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    await settle();
    expect(failed).toEqual([]);
    expect(models.at(-1)).toMatchObject({ icon: 'disconnected', canConnect: true });
  });

  it('reports a failed send as a background failure, not retryable', async () => {
    const { store, actions } = harness({ host: { trayUpdate: () => Promise.reject(new Error('gone')) }, runs: { tray: trayRuns } });
    store.dispatch({ type: 'settings.themeChanged', theme: 'light' });
    await settle();
    expect(actions.find((action) => action.type === 'shell.backgroundFailed')).toMatchObject({
      effect: 'tray.update',
      error: { retryable: false },
    });
    expect(store.getState().shell.notices).toEqual([]);
  });

  it('shows the failure of what leaves the interface', async () => {
    const { store, actions } = harness({ host: { openWebsite: () => Promise.reject(new Error('no browser')) }, runs: { tray: trayRuns } });
    store.dispatch({ type: 'shell.websiteRequested' });
    await settle();
    expect(actions.map((action) => action.type)).toContain('shell.effectFailed');
  });

  type Note = [name: string, effect: Effect, categories: Record<string, boolean>, expected: string[]];
  const notes: Note[] = [
    [
      'an update: the model, then the toast',
      { kind: 'tray.notifyUpdateReady', version: '1.1' },
      {},
      ['trayUpdate', 'toast update Update ready'],
    ],
    ['an update with its category off', { kind: 'tray.notifyUpdateReady', version: '1.1' }, { update: false }, ['trayUpdate']],
    [
      'a lost connection',
      { kind: 'tray.notifyConnectionLost', killSwitchEngaged: false },
      {},
      ['toast connection Your traffic is no longer protected by the VPN.'],
    ],
    [
      'a lost connection behind the kill switch',
      { kind: 'tray.notifyConnectionLost', killSwitchEngaged: true },
      {},
      ['toast connection The kill switch blocks traffic until the connection is back.'],
    ],
    ['a lost connection with its category off', { kind: 'tray.notifyConnectionLost', killSwitchEngaged: true }, { connection: false }, []],
  ];

  it.each(notes)('notifies of %s', async (_name, effect, categories, expected) => {
    const calls: string[] = [];
    const { host } = recordingHost('main', {
      trayUpdate: async () => void calls.push('trayUpdate'),
      toast: async (category, title, body) => {
        calls.push(`toast ${category} ${effect.kind === 'tray.notifyUpdateReady' ? title : body}`);
        return 'shown' as never;
      },
    });
    const state = stateWith({ settings: { notificationCategories: categories } });
    const context: EffectContext = { host, getState: () => state, i18n: () => en, now: () => 0, wait: async () => {} };
    const dispatched: unknown[] = [];
    await runFor(trayRuns, effect.kind)!(effect, (action) => dispatched.push(action), new AbortController().signal, context);
    expect(calls).toEqual(expected);
    expect(dispatched).toEqual([]);
  });
});
