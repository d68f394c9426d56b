import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith, tunnelSnapshot } from '../../../test/store-harness';
import { location } from '../../../test/locations';
import type { TunnelSnapshot } from '../records/tunnel';
import type { AppState } from '../state';
import { STATUS_POLL_MS } from '../watchers/status-poller';
import { connectionStatusLabel, type RefusalReason } from './connection';
import type { Action } from '../types';

const snapshot = (phase: TunnelSnapshot['phase'], patch: Partial<TunnelSnapshot> = {}): TunnelSnapshot =>
  tunnelSnapshot(phase, { locationId: 'de-1', protocolId: 'awg', ...patch });
const status = (phase: TunnelSnapshot['phase'], patch: Partial<TunnelSnapshot> = {}): Action => ({
  type: 'service.statusChanged',
  snapshot: snapshot(phase, patch),
});

const levels = [
  { id: 'v1', rank: 1, label: 'Light' },
  { id: 'v2', rank: 2, label: 'Strong' },
];

/** Signed in, link ready, two fleet locations and an own server. */
function ready(patch: Parameters<typeof stateWith>[0] = {}): AppState {
  return stateWith({
    connection: { link: 'ready' },
    session: { isAuthenticated: true, entitlementStatus: 'active', standing: 'active' },
    catalog: { locations: [location('de-1', { maskingLevels: levels }), location('nl-1')], selectedLocationId: 'de-1' },
    bootstrap: { variantsSupported: true, completed: true, phase: { kind: 'content' } },
    settings: { variantOptions: levels },
    ...patch,
  });
}

const notice = (state: AppState, id = 'connection') => state.shell.notices.find((n) => n.id === id) ?? null;

describe('service link', () => {
  it('a ready link asks for status, capabilities, kill switch and the session, and more slices follow', () => {
    const { effects } = reduce(stateWith({}), { type: 'service.linkChanged', link: 'ready' });
    expect(kinds(effects).slice(0, 4)).toEqual([
      'ipc.requestStatus',
      'ipc.requestCapabilities',
      'ipc.requestKillSwitch',
      'auth.restoreSession',
    ]);
    expect(kinds(effects)).toContain('ipc.requestConnectionMode');
    expect(kinds(effects)).toContain('notifications.load');
  });

  it.each([
    ['ready keeps a command in flight', 'ready', true],
    ['disconnected clears it', 'disconnected', false],
    ['incompatible clears it', 'incompatible', false],
  ])('%s', (_name, link, kept) => {
    const state = stateWith({ connection: { link: 'connecting', commandInFlight: true } });
    expect(reduce(state, { type: 'service.linkChanged', link }).state.connection.commandInFlight).toBe(kept);
  });

  it('the same link changes nothing of the connection', () => {
    const state = ready();
    const result = reduce(state, { type: 'service.linkChanged', link: 'ready' });
    expect(result.state.connection).toBe(state.connection);
    expect(kinds(result.effects)).not.toContain('ipc.requestStatus');
  });
});

describe('connect and disconnect', () => {
  it('starts a connect with the preferred variant only for fleet locations when variants exist', () => {
    const state = ready({ settings: { preferredVariantId: 'v2', variantOptions: levels } });
    const fleet = reduce(state, { type: 'connection.connectRequested', locationId: 'de-1' });
    expect(fleet.state.connection).toMatchObject({
      intent: 'connecting',
      phaseKey: 'preparing',
      commandInFlight: true,
      requestedVariantId: 'v2',
    });
    expect(fleet.effects).toContainEqual({ kind: 'ipc.start', locationId: 'de-1', preferredVariantId: 'v2' });
    const own = reduce(state, { type: 'connection.connectRequested', locationId: 'selfhost:s1' });
    expect(own.effects).toContainEqual({ kind: 'ipc.start', locationId: 'selfhost:s1', preferredVariantId: null });
  });

  it.each([
    ['link down', { connection: { link: 'disconnected' } }],
    ['command in flight', { connection: { link: 'ready', commandInFlight: true } }],
    ['signed out, fleet location', { session: { isAuthenticated: false } }],
  ])('does nothing with %s', (_name, patch) => {
    const state = ready(patch as Parameters<typeof stateWith>[0]);
    expect(reduce(state, { type: 'connection.connectRequested', locationId: 'de-1' }).effects).not.toContainEqual(
      expect.objectContaining({ kind: 'ipc.start' }),
    );
  });

  it('an expired entitlement explains itself by standing instead of connecting', () => {
    const state = ready({ session: { isAuthenticated: true, entitlementExpired: true, standing: 'quotaExceeded' } });
    const result = reduce(state, { type: 'connection.connectRequested', locationId: 'de-1' });
    expect(notice(result.state)).toMatchObject({
      titleKey: 'account.status.quotaExceeded',
      messageKey: 'account.statusDetail.quotaExceeded',
    });
    expect(kinds(result.effects)).not.toContain('ipc.start');
  });

  it('another location while connected asks first; confirming connects there without a stop', () => {
    const state = reduce(ready(), status('connected')).state;
    const asked = reduce(state, { type: 'catalog.locationChosen', locationId: 'nl-1' });
    expect(asked.state.connection.pendingReconnect).toEqual({ currentLocationId: 'de-1', targetLocationId: 'nl-1' });
    expect(asked.state.catalog.selectedLocationId).toBe('de-1');
    const confirmed = reduce(asked.state, { type: 'connection.reconnectConfirmed' });
    expect(kinds(confirmed.effects)).toContain('ipc.start');
    expect(kinds(confirmed.effects)).not.toContain('ipc.stop');
    expect(confirmed.state.connection.pendingReconnect).toBeNull();
    expect(reduce(asked.state, { type: 'connection.reconnectDismissed' }).state.connection.pendingReconnect).toBeNull();
  });

  it('disconnect works only while something is up', () => {
    const down = ready();
    expect(reduce(down, { type: 'connection.disconnectRequested' }).state).toBe(down);
    const up = reduce(ready(), status('connected')).state;
    const result = reduce(up, { type: 'connection.disconnectRequested' });
    expect(result.state.connection).toMatchObject({ intent: 'disconnecting', commandInFlight: true, variantEscalationUsed: true });
    expect(kinds(result.effects)).toEqual(['ipc.stop']);
  });

  it.each<[RefusalReason, string, { titleKey: string; messageKey: string | null }]>([
    ['serviceLinkDown', 'service_link_down', { titleKey: 'home.connect.refused.serviceLink', messageKey: null }],
    [
      'noLocationChosen',
      'no_location_chosen',
      { titleKey: 'error.connect.no_locations.title', messageKey: 'error.connect.no_locations.detail' },
    ],
  ])('a refused %s is journalled and explained', (reason, journal, titles) => {
    const { effects } = reduce(ready(), { type: 'connection.actionRefused', reason });
    expect(effects).toEqual([
      { kind: 'journal.connectRefused', reason },
      { kind: 'shell.perform', action: { type: 'shell.noticeRequested', notice: { id: 'connection', tone: 'failure', ...titles } } },
    ]);
    expect(journal).toBeTruthy();
  });
});

describe('status', () => {
  it('a drop from connected while the window is hidden only tells the tray', () => {
    const up = reduce(ready({ shell: { windowVisible: false } }), status('connected')).state;
    const result = reduce(up, status('failed', { safeErrorCode: 'network_failed' }));
    expect(kinds(result.effects).filter((kind) => kind !== 'tray.update' && kind !== 'ipc.requestConnectionMode')).toEqual([
      'tray.notifyConnectionLost',
    ]);
    expect(notice(result.state)).toBeNull();
  });

  it('a failed connect escalates once to the next stronger variant, then shows the notice', () => {
    const connecting = reduce(ready(), { type: 'connection.connectRequested', locationId: 'de-1' }).state;
    const first = reduce(connecting, status('failed', { safeErrorCode: 'handshake_timeout' }));
    expect(first.effects).toContainEqual({ kind: 'ipc.start', locationId: 'de-1', preferredVariantId: 'v1' });
    expect(notice(first.state)).toBeNull();
    expect(first.state.connection).toMatchObject({ variantEscalated: true, variantEscalationUsed: true });
    const second = reduce(first.state, status('failed', { safeErrorCode: 'handshake_timeout' }));
    expect(kinds(second.effects)).not.toContain('ipc.start');
    expect(notice(second.state)).toMatchObject({
      titleKey: 'error.connect.no_answer.title',
      messageKey: 'error.connect.no_answer.fleet_detail',
      safeCode: 'handshake_timeout',
    });
  });

  it.each([
    ['resolve_failed', 'de-1', 'error.connect.address.title', 'error.connect.address.detail'],
    ['lease_unavailable', 'de-1', 'error.connect.service.title', 'error.connect.service.detail'],
    ['internal', 'de-1', 'error.connect.tunnel_not_started.title', 'error.connect.tunnel_not_started.detail'],
    ['killswitch_required', 'de-1', 'common.error.killSwitchRequired', null],
    ['something_new', 'de-1', 'common.error.generic', null],
    [null, 'de-1', 'common.error.generic', null],
    [null, 'selfhost:s1', 'error.connect.no_answer.title', 'error.connect.no_answer.own_detail'],
  ])('failure code %s at %s is explained by its notice', (code, locationId, titleKey, messageKey) => {
    // No variants, so nothing escalates.
    const state = ready({ bootstrap: { variantsSupported: false } });
    const connecting = reduce(state, { type: 'connection.connectRequested', locationId }).state;
    const failed = reduce(connecting, status('failed', { safeErrorCode: code, locationId }));
    expect(notice(failed.state)).toMatchObject({ titleKey, messageKey });
  });

  it('a connected tunnel elsewhere moves the selection; the notice clears', () => {
    const failedBefore = reduce(
      ready({ bootstrap: { variantsSupported: false } }),
      { type: 'connection.connectRequested', locationId: 'de-1' },
      status('failed', { safeErrorCode: 'internal' }),
    ).state;
    const result = reduce(failedBefore, status('connected', { locationId: 'nl-1' }));
    expect(notice(result.state)).toBeNull();
    expect(result.effects).toContainEqual({ kind: 'shell.perform', action: { type: 'catalog.locationSelected', locationId: 'nl-1' } });
  });

  it('a command failure shows the code, or the error itself without one', () => {
    const connecting = reduce(ready({ bootstrap: { variantsSupported: false } }), {
      type: 'connection.connectRequested',
      locationId: 'de-1',
    }).state;
    const coded = reduce(connecting, {
      type: 'connection.commandFailed',
      error: { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true },
    });
    expect(coded.state.connection).toMatchObject({ reported: 'failed', commandInFlight: false, intent: null, safeErrorCode: 'E_BUSY' });
    expect(notice(coded.state)).toMatchObject({ titleKey: 'common.error.busy', safeCode: 'E_BUSY' });
    const plain = reduce(connecting, {
      type: 'connection.commandFailed',
      error: { messageKey: 'common.error.serviceUnreachable', safeCode: null, retryable: true },
    });
    expect(notice(plain.state)).toMatchObject({ titleKey: 'common.error.serviceUnreachable', safeCode: null });
  });

  it.each([
    ['a ready link asks the engine for its status at once', 'ready', ['ipc.requestStatus']],
    ['a link that is down asks nothing', 'disconnected', []],
  ])('after a command failure %s', (_name, link, effects) => {
    const state = ready({ bootstrap: { variantsSupported: false }, connection: { link, commandInFlight: true, intent: 'connecting' } });
    const failed = reduce(state, {
      type: 'connection.commandFailed',
      error: { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true },
    });
    expect(kinds(failed.effects).filter((kind) => kind !== 'journal.failed')).toEqual(effects);
  });
});

describe('traffic', () => {
  const sample = (at: number) => ({ rxBytes: at, txBytes: at, rxBytesPerSecond: 1, txBytesPerSecond: 1, sampledAtUnixMs: at });
  const sampled = (at: number): Action => ({ type: 'service.trafficSampled', sample: sample(at) });

  it('keeps the newest 60 samples in order, only while connected, and drops an older one', () => {
    let state = reduce(ready(), status('connected')).state;
    expect(reduce(ready(), sampled(1)).state.traffic.history).toEqual([]);
    for (let at = 1; at <= 61; at++) state = reduce(state, sampled(at)).state;
    expect(state.traffic.history).toHaveLength(60);
    expect(state.traffic.history[0]!.sampledAtUnixMs).toBe(2);
    expect(reduce(state, sampled(30)).state.traffic).toBe(state.traffic);
    expect(reduce(state, status('disconnected')).state.traffic.history).toEqual([]);
  });
});

describe('kill switch', () => {
  it('asks the engine only for known modes, with the local-network choice', () => {
    const state = ready({ settings: { allowLocalNetwork: true } });
    expect(reduce(state, { type: 'connection.killSwitchModeRequested', mode: 'auto' }).effects).toEqual([
      { kind: 'ipc.setKillSwitch', mode: 'auto', allowLocalNetwork: true },
    ]);
    expect(reduce(state, { type: 'connection.killSwitchModeRequested', mode: 'sometimes' }).effects).toEqual([]);
  });

  it('an engine that forbids the change hands it to the elevated helper and re-reads the state', async () => {
    const h = harness({
      engine: { 'killswitch.set': engineError('E_FORBIDDEN'), 'killswitch.get': { killswitch: { mode: 'always_on', engaged: false } } },
      host: { killSwitchElevated: async () => 'declined' },
    });
    h.store.dispatch({ type: 'connection.killSwitchModeRequested', mode: 'always_on' });
    await settle();
    expect(h.ops()).toEqual(['killswitch.set', 'killswitch.get']);
    expect(h.types()).not.toContain('connection.killSwitchFailed');
    expect(h.store.getState().connection.killSwitchMode).toBe('always_on');
  });

  it('a failed elevation shows the notice and re-reads', async () => {
    const h = harness({
      engine: { 'killswitch.set': engineError('E_FORBIDDEN'), 'killswitch.get': { killswitch: { mode: 'off', engaged: false } } },
      host: { killSwitchElevated: async () => 'failed' },
    });
    h.store.dispatch({ type: 'connection.disarmRequested' });
    await settle();
    expect(notice(h.store.getState(), 'killSwitch')).toMatchObject({
      titleKey: 'settings.killSwitch.changeFailed',
      safeCode: 'E_FORBIDDEN',
    });
  });

  it('an engine without the kill switch reports nothing about it', async () => {
    const h = harness({ engine: { 'killswitch.get': engineError('E_UNKNOWN_OP') } });
    h.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    await settle();
    expect(h.ops()).toContain('killswitch.get');
    expect(h.actions).not.toContainEqual(expect.objectContaining({ type: 'shell.backgroundFailed', effect: 'ipc.requestKillSwitch' }));
  });
});

describe('start, stop and status answers', () => {
  it('an answer that arrives after the connection moved on is dropped', async () => {
    const start = deferred<Record<string, unknown>>();
    const h = harness({ engine: { start: () => start.promise }, initial: ready() });
    h.store.dispatch({ type: 'connection.connectRequested', locationId: 'de-1' });
    h.store.dispatch({ type: 'service.statusChanged', snapshot: snapshot('connecting') });
    start.resolve({ tunnel: { state: 'stopped' } });
    await settle();
    expect(h.store.getState().connection.reported).toBe('connecting');
  });

  it('a switch the engine refuses while its tunnel stays up ends showing the tunnel, which can then be stopped', async () => {
    const up = { state: 'connected', locationId: 'de-1', protocolId: 'awg', since: '2026-01-01T00:00:00Z' };
    const h = harness({
      engine: { start: engineError('E_BUSY'), status: { tunnel: up }, stop: { tunnel: { state: 'stopping', locationId: 'de-1' } } },
      initial: ready({ bootstrap: { variantsSupported: false } }),
    });
    h.store.dispatch({ type: 'service.statusChanged', snapshot: snapshot('connected') });
    h.store.dispatch({ type: 'catalog.locationChosen', locationId: 'nl-1' });
    h.store.dispatch({ type: 'connection.reconnectConfirmed' });
    await settle();
    expect(h.ops().filter((op) => op !== 'connection.mode.get')).toEqual(['start', 'status']);
    expect(h.store.getState().connection).toMatchObject({ reported: 'connected', locationId: 'de-1', commandInFlight: false });
    h.store.dispatch({ type: 'connection.disconnectRequested' });
    await settle();
    expect(h.ops().filter((op) => op !== 'connection.mode.get')).toEqual(['start', 'status', 'stop']);
    expect(h.store.getState().connection.reported).toBe('disconnecting');
  });

  it('a start failure becomes a command failure', async () => {
    const h = harness({ engine: { start: engineError('device_revoked') }, initial: ready({ bootstrap: { variantsSupported: false } }) });
    h.store.dispatch({ type: 'connection.connectRequested', locationId: 'de-1' });
    await settle();
    expect(h.calls[0]).toEqual({ op: 'start', params: { locationId: 'de-1' } });
    expect(notice(h.store.getState())).toMatchObject({ titleKey: 'common.error.deviceRevoked', safeCode: 'device_revoked' });
  });

  it('capabilities list each protocol once and take the version from the hello', async () => {
    const engines = [
      { protocolId: 'awg', engineId: 'a' },
      { protocolId: 'vless', engineId: 'b' },
      { protocolId: 'awg', engineId: 'c' },
    ];
    const h = harness({
      engine: { capabilities: { capabilities: { engines } } },
      host: { serviceHello: async () => ({ serviceVersion: '2.1.0' }) as never },
    });
    h.store.dispatch({ type: 'settings.diagnosticsRunRequested' });
    h.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    await settle();
    expect(h.store.getState().settings).toMatchObject({
      serviceProtocolIds: ['awg', 'vless'],
      serviceVersion: '2.1.0',
      killSwitchSupported: true,
      serviceEngines: engines,
    });
    expect(h.store.getState().settings.diagnostics.checks).toEqual([
      { id: 'service', status: 'unavailable', safeCode: null },
      { id: 'controlPlane', status: 'unavailable', safeCode: null },
    ]);
  });
});

describe('status poller', () => {
  afterEach(() => vi.useRealTimers());

  it('asks for the status 5 s after a transition went quiet, and stays idle while steady', async () => {
    vi.useFakeTimers();
    const h = harness({ engine: { status: { tunnel: { state: 'connected', locationId: 'de-1' } } }, initial: ready() });
    h.store.dispatch(status('connected'));
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 3);
    expect(h.ops()).not.toContain('status');
    h.store.dispatch(status('reconnecting'));
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS - 1);
    expect(h.ops()).not.toContain('status');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.ops().filter((op) => op === 'status')).toHaveLength(1);
    expect(h.store.getState().connection.reported).toBe('connected');
    h.store.dispose();
  });

  it('a poll answered after the connection changed is void', async () => {
    vi.useFakeTimers();
    const answer = deferred<Record<string, unknown>>();
    const h = harness({ engine: { status: () => answer.promise }, initial: ready() });
    h.store.dispatch(status('connecting'));
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS);
    h.store.dispatch(status('connected'));
    answer.resolve({ tunnel: { state: 'stopped' } });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.store.getState().connection.reported).toBe('connected');
    h.store.dispose();
  });
});

describe('status label', () => {
  it.each([
    ['connected', { activeMode: 'system_proxy' }, true, 'systemProxy.notApplied'],
    ['connected', null, false, 'connectionMode.connected'],
    ['connected', { mode: 'local_proxy' }, false, 'connectionMode.localConnected'],
    ['connected', { mode: 'tun' }, false, 'home.protected'],
    ['reconnecting', { activeMode: 'system_proxy' }, false, 'connectionMode.proxyReconnecting'],
    ['connecting', { activeMode: 'local_proxy' }, false, 'connectionMode.proxyConnecting'],
    ['serviceUnreachable', { mode: 'local_proxy' }, false, 'home.status.serviceUnreachable'],
    ['failed', null, false, 'home.unprotected'],
  ] as const)('%s in %o (proxy failed %s) reads %s', (status, mode, failed, key) => {
    expect(connectionStatusLabel(status, mode, failed)).toBe(key);
  });
});
