import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../test/feature-texts';
import { renderLive } from '../../test/live-screen';
import { engineError, harness, settle } from '../../test/store-harness';
import { LocationsScreen } from '../screens/locations/LocationsScreen';
import { PrivacyPage } from '../screens/settings/pages/PrivacyPage';
import { SplitTunnelScreen } from '../screens/split-tunnel/SplitTunnelScreen';
import { engineEventActions } from './events';
import { unreadCount } from './slices/notifications';
import type { AppState } from './state';

afterEach(cleanup);

// What the engine says about its connection mode reaches the store by its event and by the answers of
// "connection.mode.get" and "connection.mode.set"; both roads must leave the store something the page can show.
describe('a damaged connection-mode record', () => {
  const good = { mode: 'tun', activeMode: 'tun', canChange: true, supportedModes: ['tun', 'local_proxy'], listenAddress: '127.0.0.1:1080' };

  it.each<[string, Record<string, unknown>, string[]]>([
    [
      'a mode this client does not know among the supported ones',
      { supportedModes: ['tun', 'wireguard_direct', 'local_proxy'] },
      ['tun', 'local_proxy'],
    ],
    ['supported modes that are not texts', { supportedModes: [null, 7, {}, 'tun'] }, ['tun']],
    ['supported modes that are no list', { supportedModes: 'tun' }, []],
    ['a mode and a flag of the wrong kind', { mode: 7, activeMode: {}, canChange: 'yes', listenAddress: 1080 }, ['tun', 'local_proxy']],
  ])('%s', async (_name, patch, shown) => {
    const record = { ...good, ...patch };
    for (const road of ['event', 'answer'] as const) {
      const view = renderLive(<PrivacyPage onBack={() => {}} />, { engine: { 'connection.mode.get': { connectionMode: record } } });
      await act(async () => {
        view.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
        if (road === 'event') {
          for (const action of engineEventActions({ event: 'connectionMode', seq: 1, connectionMode: record })) view.store.dispatch(action);
        }
      });
      const status = view.store.getState().settings.connectionMode.status;
      expect(status?.supportedModes ?? [], road).toEqual(shown);
      for (const member of ['mode', 'activeMode', 'listenAddress'] as const) {
        expect(status?.[member] === undefined || typeof status[member] === 'string', `${road} ${member}`).toBe(true);
      }
      expect(status?.canChange === undefined || typeof status.canChange === 'boolean', road).toBe(true);
      expect(screen.getAllByRole('radio').length, road).toBeGreaterThan(0);
      cleanup();
    }
  });
});

// The inbox's unread count is announced by the "notifications" event before the inbox itself is read; it is a
// count, so a value that is no count must neither show on the badge nor make a later event look like news.
describe('a damaged unread count', () => {
  it.each<[string, unknown, number]>([
    ['negative', -3, 0],
    ['fractional', 2.5, 2],
    ['a text', '4', 0],
    ['not finite', Number.POSITIVE_INFINITY, 0],
  ])('%s', async (_name, unread, shown) => {
    // The inbox cannot be read, so the announced counts are all the store knows.
    const h = harness({ engine: { 'notifications.list': engineError('E_BUSY') }, host: { toast: async () => 'shown' } });
    const announce = (count: unknown) => {
      for (const action of engineEventActions({ event: 'notifications', seq: 1, notifications: { revision: 'r1', unread: count } })) {
        h.store.dispatch(action);
      }
    };
    const toasts = () => h.log.filter((entry) => entry.startsWith('toast')).length;
    announce(unread);
    await settle();
    expect(unreadCount(h.store.getState().notifications)).toBe(shown);
    expect(toasts()).toBe(shown > 0 ? 1 : 0);
    announce(shown);
    await settle();
    expect(toasts(), 'the same count again is no news').toBe(shown > 0 ? 1 : 0);
  });
});

// Locations, proxies and own servers are each known by their id everywhere (selection, favourites, the tray
// menu's items, the rows of their lists); a list that names one id twice must not make two entries of it.
describe('an engine list that repeats an id', () => {
  const location = (id: string, city: string) => ({ id, country: 'Netherlands', city, offers: [{ protocolId: 'awg' }] });
  it.each<[string, Record<string, unknown>, (state: AppState) => string[][], string[][]]>([
    [
      'the catalog',
      {
        event: 'catalog',
        catalog: { locations: [location('nl-1', 'Amsterdam'), location('nl-1', 'Rotterdam'), location('de-1', 'Berlin')] },
      },
      (state) => state.catalog.locations.map((entry) => [entry.id, entry.cityName]),
      [
        ['nl-1', 'Amsterdam'],
        ['de-1', 'Berlin'],
      ],
    ],
    [
      'the proxies',
      {
        event: 'proxies',
        proxies: [
          { id: 'p1', displayName: 'Home' },
          { id: 'p1', displayName: 'Office' },
          { id: 'p2', displayName: 'Lab' },
        ],
      },
      (state) => state.proxies.proxies.map((entry) => [entry.id, entry.displayName]),
      [
        ['p1', 'Home'],
        ['p2', 'Lab'],
      ],
    ],
    [
      'the own servers',
      {
        event: 'ownServers',
        ownServers: [
          { id: 's1', name: 'Home' },
          { id: 's1', name: 'Office' },
          { id: 's2', name: 'Lab' },
        ],
      },
      (state) => state.ownServers.servers.map((entry) => [entry.id, entry.name]),
      [
        ['s1', 'Home'],
        ['s2', 'Lab'],
      ],
    ],
  ])('%s keeps the first record of the id', async (_name, event, kept, expected) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const view = renderLive(<LocationsScreen now={() => 1_800_000_000_000} />);
    await act(async () => {
      for (const action of engineEventActions({ seq: 1, ...event })) view.store.dispatch(action);
    });
    const warnings = errors.mock.calls.filter((call) => String(call[0]).includes('same key'));
    errors.mockRestore();
    expect(warnings.length).toBe(0);
    expect(kept(view.store.getState())).toEqual(expected);
  });
});

// The download's progress is shown as a percentage beside its bar; a figure outside 0 to 100 is no progress.
describe('a damaged update progress', () => {
  it.each<[unknown, number | null]>([
    [40.5, 40.5],
    [0, 0],
    [100, 100],
    [-20, null],
    [250, null],
    ['40', null],
  ])('%j', (progressPercent, percent) => {
    const h = harness();
    const update = { phase: 'downloading', currentVersion: '1.0.106', availableVersion: '1.0.107', progressPercent };
    for (const action of engineEventActions({ event: 'update', seq: 1, update })) h.store.dispatch(action);
    expect(h.store.getState().update).toMatchObject({ phase: 'downloading', percent });
  });
});

// A split-tunnel mode is shown as one of three choices; a mode this client cannot name, by the event or by an
// answer, must leave the one it knew chosen rather than none.
describe('a split-tunnel status with a mode this client does not know', () => {
  const status = (mode: string, generation: number) => ({
    mode,
    effectiveMode: mode,
    generation,
    featureAvailable: true,
    engineSupported: true,
  });

  it.each(['event', 'answer'] as const)('by the %s', async (road) => {
    let answer = status(road === 'answer' ? 'by_country' : 'bypass', 1);
    const view = renderLive(<SplitTunnelScreen onBack={() => {}} />, {
      engine: { 'splittunnel.get': () => ({ splitTunnel: answer, configs: [], limits: {} }) },
    });
    await act(async () => view.store.dispatch({ type: 'service.linkChanged', link: 'ready' }));
    if (road === 'event') {
      answer = status('by_country', 2);
      await act(async () => {
        for (const action of engineEventActions({ event: 'splittunnel', seq: 1, splitTunnel: answer })) view.store.dispatch(action);
      });
    }
    const known = road === 'event' ? 'bypass' : 'off';
    expect(view.store.getState().splitTunnel).toMatchObject({ mode: known, effectiveMode: known });
    expect(screen.getByTestId(`splitTunnel.mode.${known}`)).toHaveProperty('checked', true);
  });
});

// A proxy's doors are drawn by their protocol and connected to by protocol and port: a door of a protocol this
// client cannot name, or on no usable port, is dropped where the list comes in instead of drawn as SOCKS5.
describe('proxy doors this client cannot use', () => {
  it('are dropped by the list, its event and an import preview, and so is a preferred door of no known kind', async () => {
    const doors = [
      { door: 'socks5', port: 1080 },
      { door: 'wireguard', port: 51820 },
      { door: 'http', port: 0 },
      { door: 'https', port: 70000 },
      { door: 'socks4', port: 1.5 },
      { door: 'http', port: '8080' },
      { door: 'https', port: 65535 },
    ];
    const proxy = { id: 'p1', displayName: 'Home', host: 'proxy.example', doors, preferredDoor: 'wireguard' };
    const usable = [
      { door: 'socks5', port: 1080 },
      { door: 'https', port: 65535 },
    ];
    const h = harness({
      engine: {
        'proxy.list': { proxies: [proxy] },
        'proxy.import': { report: { candidates: [{ host: 'proxy.example', doors }] } },
      },
    });
    for (const action of engineEventActions({ event: 'proxies', seq: 1, proxies: [{ ...proxy, id: 'p2' }] })) h.store.dispatch(action);
    expect(h.store.getState().proxies.proxies[0]).toMatchObject({ id: 'p2', doors: usable, preferredDoor: null });
    h.store.dispatch({ type: 'proxy.refreshRequested' });
    h.store.dispatch({ type: 'proxy.importOpened' });
    h.store.dispatch({ type: 'proxy.importPreviewRequested', text: 'proxy.example:1080' });
    await settle();
    expect(h.store.getState().proxies.proxies[0]).toMatchObject({ id: 'p1', doors: usable, preferredDoor: null });
    expect(h.store.getState().proxies.import?.report.candidates[0]?.doors).toEqual(usable);
  });
});
