import { describe, expect, it } from 'vitest';
import { engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import { createStore } from '../core';
import { initialAppState, type AppState } from '../state';
import { RECEIPT_KEY, startReleaseReceipt } from '../watchers/release-receipt';
import { localizedText, notificationsLoaded, unreadCount } from './notifications';
import { updateStatus } from './update';
import type { Action } from '../types';

const statusOf = (record: object): Action => ({ type: 'update.statusChanged', ...updateStatus(record) });

describe('update records', () => {
  it.each([
    ['idle is up to date', { phase: 'idle', currentVersion: '1.0' }, { phase: 'upToDate', safeErrorCode: null }],
    ['an unknown phase', { phase: 'thinking' }, { phase: 'unknown' }],
    ['the same version offered', { phase: 'staged', currentVersion: '1.0', availableVersion: '1.0' }, { phase: 'upToDate', version: null }],
    [
      'a failed check with a known reason',
      { phase: 'idle', error: { code: 'E_UNAVAILABLE', message: 'update_check_failed', reason: 'repo_cache' } },
      { phase: 'checkFailed', safeErrorCode: 'repo_cache' },
    ],
    [
      'a rolled-back install',
      { phase: 'failed', availableVersion: '1.1', error: { code: 'E_UNAVAILABLE', message: 'update_install_rolled_back' } },
      { phase: 'failed', version: '1.1', safeErrorCode: 'update_install_rolled_back' },
    ],
  ])('%s', (_name, record, expected) => {
    expect(updateStatus(record)).toMatchObject(expected);
  });
});

describe('update reducer', () => {
  const staged = () => reduce(stateWith({}), statusOf({ phase: 'staged', currentVersion: '1.0', availableVersion: '1.1' }));

  it('a newly staged update tells the tray once', () => {
    const first = staged();
    expect(first.effects).toContainEqual({ kind: 'tray.notifyUpdateReady', version: '1.1' });
    const again = reduce(first.state, statusOf({ phase: 'staged', currentVersion: '1.0', availableVersion: '1.1' }));
    expect(kinds(again.effects)).not.toContain('tray.notifyUpdateReady');
  });

  it('applying while connected asks first; while disconnected in "staged" it applies at once', () => {
    const connected: AppState = { ...staged().state, connection: { ...staged().state.connection, link: 'ready', reported: 'connected' } };
    const asked = reduce(connected, { type: 'update.applyRequested' });
    expect(asked.state.shell.confirmation?.confirm).toEqual({ type: 'update.applyConfirmed' });
    expect(kinds(asked.effects)).not.toContain('ipc.applyUpdate');
    const applied = reduce(staged().state, { type: 'update.applyRequested' });
    expect(kinds(applied.effects)).toEqual(['ipc.applyUpdate']);
    expect(applied.state.update).toMatchObject({ phase: 'applying', serviceApplyPending: true });
  });

  it('applying while downloading checks first, then applies when the status says staged', () => {
    const downloading = reduce(
      stateWith({}),
      statusOf({ phase: 'downloading', currentVersion: '1.0', availableVersion: '1.1', progressPercent: 40 }),
    ).state;
    const waiting = reduce(downloading, { type: 'update.applyRequested' });
    expect(kinds(waiting.effects)).toEqual(['ipc.checkUpdate']);
    expect(waiting.state.update.applyWhenStaged).toBe(true);
    const ready = reduce(waiting.state, statusOf({ phase: 'staged', currentVersion: '1.0', availableVersion: '1.1' }));
    expect(kinds(ready.effects)).toContain('ipc.applyUpdate');
    expect(ready.state.update).toMatchObject({ phase: 'applying', applyWhenStaged: false });
  });

  it('the installed version while applying is announced', () => {
    const applying = reduce(staged().state, { type: 'update.applyRequested' }).state;
    const installed = reduce(applying, statusOf({ phase: 'idle', currentVersion: '1.1' })).state;
    expect(installed.update).toMatchObject({ phase: 'upToDate', serviceApplyPending: false });
    expect(installed.shell.notices.map((n) => n.id)).toContain('update.installed');
  });

  it('a rolled-back install shows its notice once for the same repeated status', () => {
    const rolledBack = {
      phase: 'failed',
      availableVersion: '1.1',
      error: { code: 'E_UNAVAILABLE', message: 'update_install_rolled_back' },
    };
    const once = reduce(stateWith({}), statusOf(rolledBack)).state;
    const twice = reduce({ ...once, shell: { ...once.shell, notices: [] } }, statusOf(rolledBack)).state;
    expect(once.shell.notices.map((n) => n.id)).toEqual(['update.rolledBack']);
    expect(twice.shell.notices).toEqual([]);
  });

  it('an engine that cannot apply sends the user to the download page', () => {
    const withStore = { ...staged().state, update: { ...staged().state.update, storeUrl: 'https://dl.test' } };
    const failed = reduce(withStore, {
      type: 'update.applyFailed',
      error: { messageKey: 'common.error.unavailable', safeCode: 'E_UNAVAILABLE', retryable: true },
    });
    expect(failed.effects).toContainEqual({ kind: 'tray.openDownloadPage', url: 'https://dl.test' });
    expect(failed.state.update).toMatchObject({ phase: 'failed', selfApplyRefused: true });
  });

  it('a manual check ends by the status it gets', async () => {
    const h = harness({ engine: { 'update.check': { update: { phase: 'available', currentVersion: '1.0', availableVersion: '1.1' } } } });
    h.store.dispatch({ type: 'update.manualCheckRequested' });
    await settle();
    expect(h.store.getState().update).toMatchObject({ manualCheck: 'available', phase: 'available', version: '1.1' });
    const g = harness({ engine: { 'update.check': engineError('E_UNAVAILABLE', { message: 'update_latest_check_failed' }) } });
    g.store.dispatch({ type: 'update.manualCheckRequested' });
    await settle();
    expect(g.store.getState().update).toMatchObject({
      manualCheck: 'failed',
      phase: 'checkFailed',
      safeErrorCode: 'update_latest_check_failed',
    });
  });
});

describe('notices', () => {
  const inbox = (unread: string[], read: string[] = [], revision = 'r1') =>
    notificationsLoaded({
      items: [...unread, ...read].map((id) => ({
        id,
        audience: 'windows',
        title: { en: id },
        body: {},
        publishedAt: '2026-12-01T00:00:00Z',
      })),
      readIds: read,
      fetchedAt: '2026-12-18T00:00:00Z',
      revision,
    });

  it('drops other audiences and counts the unread', () => {
    const loaded = notificationsLoaded({
      items: [
        { id: 'a', audience: 'tvos' },
        { id: 'b', audience: 'all' },
      ],
      readIds: [],
    });
    expect(loaded.items.map((item) => item.id)).toEqual(['b']);
    const state = reduce(stateWith({}), inbox(['x'], ['y'])).state;
    expect(unreadCount(state.notifications)).toBe(1);
  });

  it('an announced count above the fetched one loads and toasts once with the count', async () => {
    const toasts: string[] = [];
    const h = harness({
      engine: { 'notifications.list': { inbox: {} } },
      host: { toast: async (category, title, body) => (toasts.push(`${category}|${title}|${body}`), 'shown') },
      initial: reduce(stateWith({}), inbox(['x'])).state,
    });
    h.store.dispatch({ type: 'notifications.changed', revision: 'r2', unreadCount: 3 });
    await settle();
    expect(h.ops()).toEqual(['notifications.list']);
    expect(toasts).toEqual(['notice|News from Ortavo|You have 3 unread notices.']);
  });

  it('an engine without the notice board hides the feature', async () => {
    const h = harness({ engine: {} });
    h.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    await settle();
    expect(h.store.getState().notifications.supported).toBe(false);
  });

  it('the open page marks what it shows as read', () => {
    const open = reduce(stateWith({}), { type: 'shell.settingsRouteOpened', route: 'notifications' });
    expect(kinds(open.effects)).toContain('notifications.refresh');
    const shown = reduce(open.state, inbox(['x', 'y']));
    expect(shown.effects).toContainEqual({ kind: 'notifications.markRead', ids: ['x', 'y'] });
  });

  it('the board opened from the home bell marks what it shows as read too, until it leaves sight', () => {
    const open = reduce(stateWith({}), { type: 'notifications.boardShown', shown: true });
    expect(kinds(open.effects)).toContain('notifications.refresh');
    expect(reduce(open.state, inbox(['x'])).effects).toContainEqual({ kind: 'notifications.markRead', ids: ['x'] });
    const gone = reduce(open.state, { type: 'notifications.boardShown', shown: false });
    expect(reduce(gone.state, inbox(['x'])).effects).not.toContainEqual({ kind: 'notifications.markRead', ids: ['x'] });
  });

  it('an inbox of a lower revision than the one shown only ends its refresh', () => {
    const marked = reduce(stateWith({}), { type: 'notifications.refreshRequested' }, inbox([], ['x'], '10')).state;
    const refreshing = reduce(marked, { type: 'notifications.refreshRequested' }).state;
    const late = reduce(refreshing, inbox(['x'], [], '9')).state.notifications;
    expect(late).toMatchObject({ revision: '10', readIds: ['x'], isRefreshing: false });
    expect(unreadCount(late)).toBe(0);
    // Revisions that are not whole numbers have no order: the answer is taken.
    expect(reduce(refreshing, inbox(['x'], [], 'r0')).state.notifications).toMatchObject({ revision: 'r0', readIds: [] });
    // A restarted engine, or another account, may count from the start again.
    for (const restart of [{ type: 'service.linkChanged', link: 'disconnected' }, { type: 'session.cleared' }] as Action[]) {
      expect(reduce(marked, restart, inbox(['y'], [], '1')).state.notifications).toMatchObject({ revision: '1', readIds: [] });
    }
  });

  it.each([
    [{ en: 'Hi', 'pt-BR': 'Oi', pt: 'Olá' }, 'PT-br', 'Oi'],
    [{ en: 'Hi', pt: 'Olá' }, 'pt-BR', 'Olá'],
    [{ en: 'Hi', de: 'Hallo' }, 'fr', 'Hi'],
    [{ es: 'Hola', de: 'Hallo' }, 'fr', 'Hallo'],
    [{}, 'fr', ''],
  ])('text %o in %s', (map, language, text) => {
    expect(localizedText(map, language)).toBe(text);
  });
});

describe('release receipt', () => {
  function storage(initial: Record<string, string> = {}) {
    const values = new Map(Object.entries(initial));
    return {
      values,
      getItem: (key: string) => values.get(key) ?? null,
      setItem: (key: string, value: string) => void values.set(key, value),
    };
  }
  const available = (): AppState => {
    const state = initialAppState();
    return { ...state, update: { ...state.update, phase: 'available', version: '1.1' } };
  };

  it('keeps the first-seen time of a version across restarts, and stores a new one', () => {
    const kept = storage({ [RECEIPT_KEY]: JSON.stringify({ version: '1.1', at: 1234 }) });
    const store = createStore(available(), { handlers: [] });
    startReleaseReceipt(store, () => 9999, kept);
    expect(store.getState().notifications.updateReceipt).toEqual({ version: '1.1', at: 1234 });

    const other = storage({ [RECEIPT_KEY]: JSON.stringify({ version: '1.0', at: 1234 }) });
    const fresh = createStore(available(), { handlers: [] });
    startReleaseReceipt(fresh, () => 9999, other);
    expect(fresh.getState().notifications.updateReceipt).toEqual({ version: '1.1', at: 9999 });
    expect(JSON.parse(other.values.get(RECEIPT_KEY)!)).toEqual({ version: '1.1', at: 9999 });
  });
});
