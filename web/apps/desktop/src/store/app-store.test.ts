import { describe, expect, it } from 'vitest';
import { recordingHost } from '../../test/fake-host';
import { createI18n } from '../i18n/text-set';
import { createAppStore, type AppStoreOptions } from './app-store';
import { clientIdentity } from './client-identity';
import { GENERIC_ERROR } from './app-error';
import { initialAppState } from './state';
import type { Action } from './types';

function storeWith(options: Partial<AppStoreOptions> = {}) {
  const failed: string[] = [];
  const actions: Action[] = [];
  const store = createAppStore({
    host: recordingHost('main').host,
    i18n: createI18n('ru'),
    onEffectFailed: (effect, error) => failed.push(`${effect.kind}: ${(error as Error).message}`),
    ...options,
  });
  store.subscribeActions((action) => actions.push(action));
  return { store, failed, actions };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('app store', () => {
  it('shows the unexpected failure of an ordinary effect, journals it, and never reports the journal again', async () => {
    // A run that throws, rather than reporting by dispatching, is an unexpected failure.
    const { store, failed, actions } = storeWith({
      runs: {
        tray: {
          'tray.openWebsite': () => {
            throw new Error('no browser');
          },
        },
      },
    });
    store.dispatch({ type: 'shell.websiteRequested' });
    await settle();
    expect(actions.map((action) => action.type)).toEqual(['shell.websiteRequested', 'shell.effectFailed']);
    expect(actions[1]).toEqual({ type: 'shell.effectFailed', error: GENERIC_ERROR });
    expect(store.getState().shell.notices.map((notice) => [notice.id, notice.tone])).toEqual([['common.error.generic', 'failure']]);
    expect(failed).toEqual(['tray.openWebsite: no browser', 'journal.failed: journalWrite is not answered']);
  });

  it('keeps the failure of a background effect out of sight', async () => {
    const host = recordingHost('main', { settingsSet: async () => Promise.reject(new Error('disk full')) }).host;
    const { store, actions } = storeWith({ host });
    store.dispatch({ type: 'shell.navigateTo', tab: 'locations' });
    await settle();
    expect(actions[1]).toEqual({ type: 'shell.backgroundFailed', effect: 'persist.saveShellLayout', error: GENERIC_ERROR });
    expect(store.getState().shell.notices).toEqual([]);
  });

  it('runs an effect with the context and lets it report by dispatching', async () => {
    let seenTab = '';
    const { store, actions, failed } = storeWith({
      runs: {
        persist: {
          'persist.saveShellLayout': async (effect, dispatch, _signal, context) => {
            seenTab = context.getState().shell.activeTab;
            await context.wait(1);
            dispatch({ type: 'catalog.searchChanged', query: `${effect.activeTab} ${context.now()}` });
          },
        },
      },
      now: () => 42,
      wait: async () => {},
    });
    store.dispatch({ type: 'shell.navigateTo', tab: 'devices' });
    await settle();
    expect(seenTab).toBe('devices');
    expect(actions.at(-1)).toEqual({ type: 'catalog.searchChanged', query: 'devices 42' });
    expect(failed).toEqual([]);
  });

  it('carries out a confirmed action through the shell handler', () => {
    const initial = initialAppState();
    const quits: string[] = [];
    const { store, actions } = storeWith({
      initial: { ...initial, connection: { ...initial.connection, link: 'ready', reported: 'connected' } },
      runs: { tray: { 'tray.quit': () => void quits.push('quit') } },
    });
    store.dispatch({ type: 'shell.quitRequested' });
    expect(store.getState().shell.confirmation?.confirm).toEqual({ type: 'shell.quitConfirmed' });
    expect(quits).toEqual([]);
    store.dispatch({ type: 'shell.confirmationAccepted' });
    expect(actions.map((action) => action.type)).toEqual(['shell.quitRequested', 'shell.confirmationAccepted', 'shell.quitConfirmed']);
    expect(quits).toEqual(['quit']);
    expect(store.getState().shell.confirmation).toBeNull();
  });

  it('drops a malformed action, journals it under its type, and goes on with the queue', async () => {
    const journalled: unknown[] = [];
    const dropped: string[] = [];
    const { store, actions } = storeWith({
      runs: { journal: { 'journal.failed': (effect) => void journalled.push(effect) } },
      onActionFailed: (action) => dropped.push(action.type),
    });
    let once = true;
    store.subscribe(() => {
      // Both queued behind the action whose listeners are running.
      if (once) {
        once = false;
        // Malformed on purpose: a notice request without its notice makes the shell's reducer throw.
        store.dispatch({ type: 'shell.noticeRequested' } as unknown as Action);
        store.dispatch({ type: 'shell.noticeRequested', notice: { id: 'n', tone: 'info', titleKey: 'common.loading' } });
      }
    });
    expect(() => store.dispatch({ type: 'shell.navigateTo', tab: 'locations' })).not.toThrow();
    await settle();
    expect(dropped).toEqual(['shell.noticeRequested']);
    expect(store.getState().shell.notices.map((notice) => notice.id)).toEqual(['n']);
    expect(actions).toContainEqual({ type: 'shell.backgroundFailed', effect: 'shell.noticeRequested', error: GENERIC_ERROR });
    expect(journalled).toContainEqual({
      kind: 'journal.failed',
      source: 'shell.noticeRequested',
      safeCode: null,
      messageKey: 'common.error.generic',
    });
  });

  it('reports nothing for a handler that fails after dispose', async () => {
    let fail: (error: Error) => void = () => {};
    const { store, actions, failed } = storeWith({
      runs: { persist: { 'persist.saveShellLayout': () => new Promise<void>((_resolve, reject) => (fail = reject)) } },
    });
    store.dispatch({ type: 'shell.navigateTo', tab: 'support' });
    store.dispose();
    fail(new Error('late'));
    await settle();
    store.dispatch({ type: 'shell.navigateTo', tab: 'home' });
    expect(actions.map((action) => action.type)).toEqual(['shell.navigateTo']);
    expect(failed).toEqual([]);
  });
});

describe('support client identity', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36', 'windows'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120.0', 'windows'],
  ])('%s', (agent, platform) => {
    expect(clientIdentity(agent, null)).toEqual({ platform, appVersion: 'unknown' });
  });
});
