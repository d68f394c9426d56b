import { describe, expect, it } from 'vitest';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import type { AppState } from '../state';
import { settingsPatch } from './settings';

describe('settings', () => {
  it('writes the whole patch, "system" as null, and reloads the catalogue for a new language when signed in', () => {
    const { state, effects } = reduce(stateWith({ session: { isAuthenticated: true } }), {
      type: 'settings.localeChanged',
      preference: 'system',
      locale: 'de',
    });
    expect(effects).toEqual([
      { kind: 'persist.saveSettings', settings: state.settings },
      { kind: 'api.loadCatalog', language: 'de' },
      expect.objectContaining({ kind: 'tray.update' }),
    ]);
    expect(settingsPatch(state.settings)).toEqual({
      theme: null,
      locale: null,
      launchAtLogin: false,
      connectOnLaunch: false,
      notificationsEnabled: true,
      notificationCategories: {},
      preferredVariantId: null,
      stillness: 'full',
      trafficSpeed: true,
      trafficFull: false,
    });
  });

  it("keeps the host's GL renderer once told, through later power reads", () => {
    const power = { type: 'settings.powerChanged', onBattery: false, powerSaver: false } as const;
    const start = stateWith({});
    expect(start.settings.hostGraphics).toBe('pending');
    const told = reduce(start, { ...power, graphicsRenderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' }).state;
    expect(told.settings.hostGraphics).toEqual({ renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' });
    // The same answer again changes nothing; an answer without the member keeps what was told.
    expect(reduce(told, { ...power, graphicsRenderer: 'llvmpipe (LLVM 15.0.6, 256 bits)' }).state).toBe(told);
    expect(reduce(told, { ...power, onBattery: true }).state.settings.hostGraphics).toBe(told.settings.hostGraphics);
    expect(reduce(start, { ...power, graphicsRenderer: null }).state.settings.hostGraphics).toEqual({ renderer: null });
  });

  it('restores without saving, keeping what the record does not hold', () => {
    const { state, effects } = reduce(stateWith({}), {
      type: 'settings.restored',
      preference: 'fr',
      locale: 'fr',
      theme: 'dark',
      notificationCategories: { notice: false },
      connectOnLaunch: true,
    });
    expect(kinds(effects)).toEqual(['tray.update']);
    expect(state.settings).toMatchObject({
      localePreference: 'fr',
      theme: 'dark',
      connectOnLaunch: true,
      notificationsEnabled: true,
      trafficSpeed: true,
    });
  });

  it('a failed launch-at-login change shows the error and turns the switch back', async () => {
    const h = harness({ host: { autostartSet: async () => Promise.reject(new Error('registry')) } });
    h.store.dispatch({ type: 'settings.launchAtLoginChanged', enabled: true });
    await settle();
    expect(h.store.getState().settings.launchAtLogin).toBe(false);
    expect(h.types()).toEqual(expect.arrayContaining(['shell.effectFailed', 'settings.autostartReported']));
    expect(h.log.filter((line) => line.startsWith('settingsSet'))).toHaveLength(2);
  });
});

/** Link ready, tunnel down, a status that allows changing among all three modes. */
const modeReady = (patch: Parameters<typeof stateWith>[0] = {}): AppState => {
  const base = stateWith({ connection: { link: 'ready' }, settings: { killSwitchMode: 'off' }, ...patch });
  const connectionMode = {
    ...base.settings.connectionMode,
    status: {
      mode: 'tun',
      activeMode: 'tun',
      canChange: true,
      supportedModes: ['tun', 'system_proxy', 'local_proxy'],
      listenAddress: '127.0.0.1:1080',
    },
  };
  return { ...base, settings: { ...base.settings, connectionMode } };
};

describe('connection mode', () => {
  it.each([
    ['while connected', { connection: { link: 'ready', reported: 'connected' } }, 'system_proxy', undefined, null],
    ['to a mode the engine does not offer', {}, 'wireguard_only', undefined, null],
    ['with the kill switch on', { settings: { killSwitchMode: 'auto' } }, 'system_proxy', undefined, 'connectionMode.protectionConflict'],
    ['with port 0', {}, 'local_proxy', 0, 'connectionMode.invalidPort'],
    ['with port 65536', {}, 'local_proxy', 65536, 'connectionMode.invalidPort'],
  ])('a change %s does not reach the engine', (_name, patch, mode, listenPort, errorKey) => {
    const state = modeReady(patch as Parameters<typeof stateWith>[0]);
    const result = reduce(state, {
      type: 'settings.connectionModeSetRequested',
      mode,
      ...(listenPort !== undefined ? { listenPort } : {}),
    });
    expect(kinds(result.effects)).not.toContain('ipc.setConnectionMode');
    expect(result.state.settings.connectionMode.error?.messageKey ?? null).toBe(errorKey);
  });

  it("an engine event during a save wins over the save's answer", async () => {
    const save = deferred<Record<string, unknown>>();
    const h = harness({ engine: { 'connection.mode.set': () => save.promise }, initial: modeReady() });
    h.store.dispatch({ type: 'settings.connectionModeSetRequested', mode: 'local_proxy', listenPort: 1080 });
    expect(h.calls[0]).toEqual({ op: 'connection.mode.set', params: { mode: 'local_proxy', listenPort: 1080 } });
    h.store.dispatch({ type: 'service.connectionModeChanged', status: { mode: 'local_proxy', activeMode: 'local_proxy' } });
    save.resolve({ connectionMode: { mode: 'local_proxy', activeMode: 'tun' } });
    await settle();
    expect(h.store.getState().settings.connectionMode).toMatchObject({
      saving: false,
      status: { activeMode: 'local_proxy' },
      eventObserved: false,
    });
  });

  it.each([
    ['E_FORBIDDEN', 'connectionMode.protectionConflict', false, false],
    ['E_BUSY', 'connectionMode.stopFirst', false, false],
    ['E_UNKNOWN_OP', 'common.error.withCode', true, true],
  ])('a %s refusal is kept as %s', async (code, messageKey, retryable, unavailable) => {
    const h = harness({ engine: { 'connection.mode.get': engineError(code) } });
    h.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    await settle();
    expect(h.store.getState().settings.connectionMode).toMatchObject({
      loading: false,
      unavailable,
      error: { messageKey, safeCode: code, retryable },
    });
  });

  it('an answer for an older generation is dropped', () => {
    const requested = reduce(
      modeReady(),
      { type: 'settings.connectionModeRefreshRequested' },
      { type: 'settings.connectionModeRefreshRequested' },
    ).state;
    const generation = requested.settings.connectionMode.generation;
    const stale = reduce(requested, {
      type: 'settings.connectionModeLoaded',
      generation: generation - 1,
      status: { mode: 'system_proxy' },
    });
    expect(stale.state.settings.connectionMode).toBe(requested.settings.connectionMode);
  });

  it('a system-proxy failure shows its notice and marks the failure until the next connect', () => {
    const failed = reduce(modeReady(), { type: 'connection.systemProxyFailed', messageKey: 'systemProxy.applyFailed' }).state;
    expect(failed.shell.notices[0]).toMatchObject({ id: 'system-proxy', titleKey: 'systemProxy.applyFailed', safeCode: 'E_SYSTEM_PROXY' });
    expect(failed.settings.connectionMode.systemProxyFailed).toBe(true);
    const signedIn = { ...failed, session: { ...failed.session, isAuthenticated: true } };
    expect(
      reduce(signedIn, { type: 'connection.connectRequested', locationId: 'proxy:p1' }).state.settings.connectionMode.systemProxyFailed,
    ).toBe(false);
  });
});
