import { describe, expect, it } from 'vitest';
import { recordingHost } from '../../test/fake-host';
import { HostError } from '../host/host-error';
import type { AppStore } from '../store/app-store';
import { initialAppState } from '../store/state';
import type { Action } from '../store/types';
import { boot } from './boot';

function recordingStore() {
  const actions: Action[] = [];
  const store = {
    dispatch: (action: Action) => actions.push(action),
    getState: initialAppState,
    subscribe: () => () => {},
    subscribeActions: () => () => {},
  } as unknown as AppStore;
  return { store, actions, types: () => actions.map((action) => action.type) };
}

const appearance = { prefersDark: false, prefersReducedMotion: true };
const fails = async () => {
  throw new HostError('E_HOST', 'failed', 'x');
};

function run(label: string, answers: Parameters<typeof recordingHost>[1] = {}, nativeMainWindow = label === 'main') {
  const fake = recordingHost(label, answers);
  const recorder = recordingStore();
  const done = boot({ host: fake.host, store: recorder.store, nativeMainWindow, systemLanguage: 'de-DE', systemAppearance: appearance });
  return { ...fake, ...recorder, done };
}

describe('boot', () => {
  it('reads, listens and dispatches in its fixed order', async () => {
    const main = run('main', {
      settingsGet: async () => ({ locale: 'system', activeTab: 'locations', selectedLocationId: 'de-1', lastRunVersion: '1.0.105' }),
      deepLinkTake: async () => 'ortavo://split-set/1/abc',
    });
    await main.done;
    expect(main.log).toEqual([
      'appVersion',
      'settingsGet',
      'settingsSet [{"lastRunVersion":"1.0.106"}]',
      'powerStatus',
      'listen system-proxy-error',
      'listen service-link',
      'listen quit-requested',
      'listen support-window-closed',
      'listen tray-command',
      'listen engine-events',
      'serviceLink',
      'deepLinkTake',
    ]);
    expect(main.types()).toEqual([
      'settings.appVersionChanged',
      'settings.restored',
      'auth.guestChoiceRestored',
      'shell.navigateTo',
      'catalog.selectionRestored',
      'update.installed',
      'settings.motionChanged',
      'settings.powerChanged',
      'service.linkChanged',
      'bootstrap.started',
      'shell.navigateTo',
      'shell.settingsRouteOpened',
      'splitTunnel.importOpened',
    ]);
    expect(main.actions[1]).toMatchObject({ preference: 'system', locale: 'de', theme: 'system', connectOnLaunch: false });
    expect(main.actions[6]).toEqual({ type: 'settings.motionChanged', enabled: false });
    expect(main.actions[8]).toEqual({ type: 'service.linkChanged', link: 'ready' });
    expect(main.actions[12]).toEqual({ type: 'splitTunnel.importOpened', text: 'ortavo://split-set/1/abc' });
  });

  it('goes on past every failed read with its fallback', async () => {
    const broken = run('main', { settingsGet: fails, powerStatus: fails, serviceLink: fails, deepLinkTake: fails, settingsSet: fails });
    await broken.done;
    expect(broken.types()).toEqual([
      'settings.appVersionChanged',
      'settings.motionChanged',
      'settings.powerChanged',
      'service.linkChanged',
      'bootstrap.started',
    ]);
    // No stored version is known, so it differs: written, but not announced as an installed update.
    expect(broken.log).toContain('settingsSet [{"lastRunVersion":"1.0.106"}]');
    expect(broken.actions[2]).toEqual({ type: 'settings.powerChanged', onBattery: false, powerSaver: false, graphicsRenderer: null });
    expect(broken.actions[3]).toEqual({ type: 'service.linkChanged', link: 'disconnected' });
  });

  it.each([
    ['an earlier version is announced and replaced', '1.0.90', '1.0.106', true, true],
    ['no stored version is only written', undefined, '1.0.106', false, true],
    ['the same version does nothing', '1.0.106', '1.0.106', false, false],
    ['an unknown running version does nothing', '1.0.90', null, false, false],
  ])('first run of a version: %s', async (_name, stored, running, announced, written) => {
    const booted = run('main', {
      appVersion: running === null ? fails : async () => running,
      settingsGet: async () => (stored === undefined ? {} : { lastRunVersion: stored }),
    });
    await booted.done;
    expect(booted.types().includes('update.installed')).toBe(announced);
    expect(booted.log.some((entry) => entry.startsWith('settingsSet'))).toBe(written);
  });

  it.each([
    ['a record', {}],
    ['a list', ['1.0.106']],
    ['a number', 106],
    ['an empty text', ''],
  ])('a version answered as %s is no version: nothing is announced, stored or written', async (_name, answer) => {
    const booted = run('main', {
      appVersion: async () => answer as never,
      settingsGet: async () => ({ lastRunVersion: '1.0.90' }),
    });
    await booted.done;
    expect(booted.types()).not.toContain('settings.appVersionChanged');
    expect(booted.types()).not.toContain('update.installed');
    expect(booted.log.filter((entry) => entry.startsWith('settingsSet'))).toEqual([]);
  });

  it.each([
    ['applyFailed', { code: 'E_SYSTEM_PROXY', message: 'systemProxy.applyFailed', stage: 'apply' }, true],
    ['externalChange', { code: 'E_SYSTEM_PROXY', message: 'systemProxy.externalChange', stage: 'watch' }, true],
    ['another message', { code: 'E_SYSTEM_PROXY', message: 'systemProxy.other', stage: 'apply' }, false],
    ['another code', { code: 'E_IO', message: 'systemProxy.applyFailed', stage: 'apply' }, false],
  ])('a system-proxy error with %s', async (_name, payload, dispatched) => {
    const booted = run('main');
    await booted.done;
    booted.actions.length = 0;
    booted.fire('system-proxy-error', payload);
    expect(booted.actions).toEqual(dispatched ? [{ type: 'connection.systemProxyFailed', messageKey: payload.message }] : []);
  });

  it.each([null, 7, {}, 'READY', ''])('a link state of %j, answered or sent, counts as disconnected', async (link) => {
    const booted = run('main', { serviceLink: async () => link as never });
    await booted.done;
    booted.fire('service-link', 'ready');
    booted.fire('service-link', link);
    expect(booted.actions.filter((action) => action.type === 'service.linkChanged')).toEqual([
      { type: 'service.linkChanged', link: 'disconnected' },
      { type: 'service.linkChanged', link: 'ready' },
      { type: 'service.linkChanged', link: 'disconnected' },
    ]);
  });

  it('maps the host events it listens to', async () => {
    const booted = run('main');
    await booted.done;
    booted.actions.length = 0;
    booted.fire('service-link', 'connecting');
    booted.fire('quit-requested', { tunnelUp: true });
    booted.fire('support-window-closed', { threadId: 'x' });
    expect(booted.actions).toEqual([
      { type: 'service.linkChanged', link: 'connecting' },
      { type: 'shell.quitRequested' },
      { type: 'support.detachToggled', detached: false },
    ]);
  });

  it('leaves the pending deep link to the main window, which takes it again when it gains the focus', async () => {
    const support = run('support-0b7f4a52-3c1d-4e8f-9a6b-2d5c7e9f1a3b');
    await support.done;
    expect(support.log).not.toContain('deepLinkTake');
    window.dispatchEvent(new Event('focus'));
    expect(support.log).not.toContain('deepLinkTake');

    const links = [null, 'ortavo://split-set/2/xyz'];
    const main = run('main', { deepLinkTake: async () => links.shift() ?? null });
    const remove = await main.done;
    expect(main.types()).not.toContain('splitTunnel.importOpened');
    window.dispatchEvent(new Event('focus'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(main.actions.filter((action) => action.type === 'splitTunnel.importOpened')).toEqual([
      { type: 'splitTunnel.importOpened', text: 'ortavo://split-set/2/xyz' },
    ]);
    remove();
    const takes = main.log.filter((entry) => entry === 'deepLinkTake').length;
    window.dispatchEvent(new Event('focus'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(main.log.filter((entry) => entry === 'deepLinkTake').length).toBe(takes);
  });

  it('counts as the main window only with the native flag and the label "main"', async () => {
    const browser = run('main', { deepLinkTake: async () => 'ortavo://split-set/1/a' }, false);
    await browser.done;
    expect(browser.log).not.toContain('deepLinkTake');
  });

  it('reads power again at every focus until removed, and removes its listeners in installation order', async () => {
    const booted = run('main');
    const remove = await booted.done;
    window.dispatchEvent(new Event('focus'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(booted.log.filter((entry) => entry === 'powerStatus').length).toBe(2);
    booted.log.length = 0;
    remove();
    expect(booted.log).toEqual([
      'unlisten system-proxy-error',
      'unlisten service-link',
      'unlisten quit-requested',
      'unlisten support-window-closed',
      'unlisten tray-command',
      'unlisten engine-events',
    ]);
  });

  it('rejects with the HostError of a failed registration and removes what it had installed', async () => {
    const refusal = new HostError('E_HOST', 'not allowed', 'tray-command');
    const booted = run('main', {
      onTrayCommand: async () => {
        throw refusal;
      },
    });
    await expect(booted.done).rejects.toBe(refusal);
    expect(booted.log.filter((entry) => entry.startsWith('unlisten'))).toEqual([
      'unlisten system-proxy-error',
      'unlisten service-link',
      'unlisten quit-requested',
      'unlisten support-window-closed',
    ]);
    expect(booted.types()).not.toContain('bootstrap.started');
  });
});
