import { describe, expect, it } from 'vitest';
import { location } from '../../../test/locations';
import { rootReducer } from '../root-reducer';
import { initialAppState, type AppState } from '../state';
import type { Action, Effect } from '../types';
import type { Confirmation, NoticeRequest } from './notices';
import { applyShellPatch, badgeRefresh } from './slice';

function reduce(state: AppState, ...actions: Action[]): { state: AppState; effects: Effect[] } {
  let current = state;
  const effects: Effect[] = [];
  for (const action of actions) {
    const result = rootReducer(current, action);
    current = result.state;
    effects.push(...result.effects.filter((effect) => effect.kind !== 'tray.update'));
  }
  return { state: current, effects };
}

function withShell(patch: Partial<AppState['shell']>, state = initialAppState()): AppState {
  return { ...state, shell: { ...state.shell, ...patch } };
}

const notice = (id: string, extra: Partial<NoticeRequest> = {}): Action => ({
  type: 'shell.noticeRequested',
  notice: { id, tone: 'info', titleKey: `${id}.title`, ...extra },
});

describe('navigation', () => {
  it('pressing the settings tab on a sub-route returns to the hub without a save', () => {
    const { state, effects } = reduce(withShell({ activeTab: 'settings', settingsRoute: 'proxyDetail:p1' }), {
      type: 'shell.navigateTo',
      tab: 'settings',
    });
    expect(state.shell.settingsRoute).toBe('hub');
    expect(effects).toEqual([]);
  });

  it('switching tabs closes the picker and saves the layout; devices load only when signed in', () => {
    const start = withShell({ locationPickerOpen: true, locationPickerOrder: ['a'], locationPickerFavorites: 1 });
    const { state, effects } = reduce(start, { type: 'shell.navigateTo', tab: 'devices' });
    expect(state.shell).toMatchObject({
      activeTab: 'devices',
      locationPickerOpen: false,
      locationPickerOrder: [],
      locationPickerFavorites: 0,
    });
    expect(effects).toEqual([{ kind: 'persist.saveShellLayout', activeTab: 'devices' }]);
    const signedIn = { ...initialAppState(), session: { ...initialAppState().session, isAuthenticated: true } };
    expect(reduce(signedIn, { type: 'shell.navigateTo', tab: 'devices' }).effects.map((effect) => effect.kind)).toEqual([
      'persist.saveShellLayout',
      'api.loadDevices',
    ]);
  });

  it('opening the journal marks the logs busy and reads them with the current filter', () => {
    const { state, effects } = reduce(initialAppState(), { type: 'shell.settingsRouteOpened', route: 'journal' });
    expect(state.shell).toMatchObject({ activeTab: 'settings', settingsRoute: 'journal' });
    expect(state.logs.busy).toBe(true);
    // The journal's own step reads it, before the shell's step saves the layout.
    expect(effects).toEqual([
      { kind: 'logs.read', filter: { source: 'all' } },
      { kind: 'persist.saveShellLayout', activeTab: 'settings' },
    ]);
    expect(reduce(state, { type: 'shell.settingsRouteOpened', route: 'journal' }).state).toBe(state);
  });

  it('the picker lists favourites first, each group in catalog order', () => {
    const start = initialAppState();
    const state: AppState = {
      ...start,
      catalog: { ...start.catalog, locations: ['de', 'fr', 'nl', 'us'].map((id) => location(id)) },
      favorites: { ...start.favorites, ids: ['us', 'fr', 'gone'] },
    };
    const opened = reduce(state, { type: 'shell.locationPickerOpened' }).state;
    expect(opened.shell).toMatchObject({
      locationPickerOpen: true,
      locationPickerOrder: ['fr', 'us', 'de', 'nl'],
      locationPickerFavorites: 2,
    });
    const closed = reduce(opened, { type: 'connection.connectRequested', locationId: 'fr' }).state;
    expect(closed.shell).toMatchObject({ locationPickerOpen: false, locationPickerOrder: [], locationPickerFavorites: 0 });
  });
});

describe('notices', () => {
  it('keeps "connection" first, the rest newest first, the newest with the latest sequence', () => {
    const { state } = reduce(initialAppState(), notice('a'), notice('connection'), notice('b'), notice('c'), notice('d'));
    expect(state.shell.notices.map((item) => item.id)).toEqual(['connection', 'd', 'c', 'b', 'a']);
    expect(state.shell.notices.find((item) => item.sequence === state.shell.noticeSequence)?.id).toBe('d');
  });

  it('replaces a notice of the same id and fills what was not given', () => {
    const { state } = reduce(
      initialAppState(),
      notice('a'),
      notice('b'),
      notice('a', { titleKey: 'common.error.withCode', messageKey: 'common.error.withCode' }),
    );
    expect(state.shell.notices).toEqual([
      {
        id: 'a',
        sequence: 3,
        tone: 'info',
        titleKey: 'common.error.generic',
        messageKey: 'common.error.generic',
        safeCode: null,
        actionKey: null,
        action: null,
      },
      { id: 'b', sequence: 2, tone: 'info', titleKey: 'b.title', messageKey: null, safeCode: null, actionKey: null, action: null },
    ]);
  });

  it('drops a notice by id, and only with its sequence when one is given', () => {
    const shown = reduce(initialAppState(), notice('a')).state;
    expect(reduce(shown, { type: 'shell.noticeDismissed', id: 'a', sequence: 9 }).state).toBe(shown);
    expect(reduce(shown, { type: 'shell.noticeDismissed', id: 'a', sequence: 1 }).state.shell.notices).toEqual([]);
    expect(reduce(shown, { type: 'shell.noticeDismissed', id: 'a' }).state.shell.notices).toEqual([]);
  });

  it('shows a failed effect as a failure snackbar with its code', () => {
    const error = { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true };
    const { state } = reduce(initialAppState(), { type: 'shell.effectFailed', error });
    expect(state.shell.notices[0]).toMatchObject({
      id: 'common.error.busy',
      titleKey: 'common.error.busy',
      tone: 'failure',
      safeCode: 'E_BUSY',
      messageKey: null,
    });
    const background: Action = { type: 'shell.backgroundFailed', effect: 'api.loadCatalog', error };
    expect(reduce(initialAppState(), background).state).toEqual(initialAppState());
  });

  it('applies a slice patch in its order: confirmation, cleared notice, notice, snackbar', () => {
    const shown = reduce(initialAppState(), notice('old')).state.shell;
    const confirm: Confirmation = {
      titleKey: 't',
      messageKey: 'm',
      confirmKey: 'c',
      destructive: true,
      confirm: { type: 'shell.quitConfirmed' },
    };
    const patched = applyShellPatch(shown, {
      confirmation: confirm,
      clearNotice: 'old',
      notice: { id: 'new', tone: 'success', titleKey: 'n' },
      snackbar: { messageKey: 's', severity: 'warning' },
    });
    expect(patched.confirmation).toBe(confirm);
    expect(patched.notices.map((item) => [item.id, item.tone, item.sequence])).toEqual([
      ['s', 'warning', 3],
      ['new', 'success', 2],
    ]);
    expect(applyShellPatch(shown, {})).toBe(shown);
  });
});

describe('quit', () => {
  const connectedIn = (mode: string | null): AppState => {
    const state = initialAppState();
    return {
      ...state,
      connection: { ...state.connection, link: 'ready', reported: 'connected' },
      settings: {
        ...state.settings,
        connectionMode: { ...state.settings.connectionMode, status: mode === null ? null : { mode: 'tun', activeMode: mode } },
      },
    };
  };

  it.each([
    ['tunnel adapter', 'tun', 'shell.quit.message'],
    ['system proxy', 'system_proxy', 'shell.quit.systemProxyMessage'],
    ['local proxy', 'local_proxy', 'shell.quit.localProxyMessage'],
    ['no mode known', null, 'shell.quit.message'],
  ])('asks while connected through the %s', (_name, mode, messageKey) => {
    const { state, effects } = reduce(connectedIn(mode), { type: 'shell.quitRequested' });
    expect(state.shell.confirmation).toEqual({
      titleKey: 'shell.quit.title',
      messageKey,
      confirmKey: 'shell.quit.confirm',
      destructive: false,
      confirm: { type: 'shell.quitConfirmed' },
    });
    expect(effects).toEqual([]);
  });

  it('quits at once while not connected, closing any open question', () => {
    const open = withShell({
      confirmation: { titleKey: 't', messageKey: 'm', confirmKey: 'c', destructive: false, confirm: { type: 'shell.quitConfirmed' } },
    });
    const { state, effects } = reduce(open, { type: 'shell.quitRequested' });
    expect(state.shell.confirmation).toBeNull();
    expect(effects).toEqual([{ kind: 'tray.quit' }]);
  });
});

describe('tray refresh', () => {
  it('follows the listed actions with the display status and update availability', () => {
    const state = initialAppState();
    const ready = { ...state, update: { ...state.update, phase: 'staged' } };
    // The tray sees the state after the action: the link is up, the tunnel still down.
    expect(rootReducer(ready, { type: 'service.linkChanged', link: 'ready' }).effects).toContainEqual({
      kind: 'tray.update',
      phase: 'disconnected',
      updateAvailable: true,
    });
    expect(rootReducer(state, { type: 'shell.windowFocusChanged', focused: true }).effects).toEqual([]);
  });

  it('follows a change of the support unread total, once, whatever the action', () => {
    const state = initialAppState();
    const withUnread = (...counts: number[]): AppState => ({
      ...state,
      support: { ...state.support, threads: counts.map((unreadCount) => ({ unreadCount })) } as unknown as AppState['support'],
    });
    const refresh: Effect = { kind: 'tray.update', phase: 'serviceUnreachable', updateAvailable: false };
    const other: Effect = { kind: 'support.viewing', viewing: true };
    expect(badgeRefresh(withUnread(0), withUnread(1, 2), [other])).toEqual([other, refresh]);
    expect(badgeRefresh(withUnread(3), withUnread(0), [])).toEqual([refresh]);
    expect(badgeRefresh(withUnread(1, 2), withUnread(3), [])).toEqual([]);
    expect(badgeRefresh(withUnread(0), withUnread(1), [refresh])).toEqual([refresh]);
    expect(badgeRefresh(state, state, [])).toEqual([]);
  });
});
