import { describe, expect, it } from 'vitest';
import type { PowerStatus } from '../host/adapter';
import { reduce, stateWith } from '../../test/store-harness';
import { initialSettings } from '../store/slices/settings';
import { deepLinkActions, powerAction, settingsActions } from './mappings';

describe('settings restored at start', () => {
  it('maps a full record to its four actions', () => {
    const actions = settingsActions(
      {
        locale: 'fr',
        theme: 'dark',
        notificationsEnabled: false,
        notificationCategories: { update: false },
        launchAtLogin: true,
        connectOnLaunch: true,
        preferredVariantId: 'v2',
        stillness: 'reduce',
        trafficSpeed: false,
        trafficFull: true,
        accountAccess: 'guest',
        activeTab: 'support',
        selectedLocationId: 'nl-2',
        windowWidth: 500,
      },
      'de-DE',
    );
    expect(actions).toEqual([
      {
        type: 'settings.restored',
        preference: 'fr',
        locale: 'fr',
        theme: 'dark',
        notificationsEnabled: false,
        notificationCategories: { update: false },
        launchAtLogin: true,
        connectOnLaunch: true,
        preferredVariantId: 'v2',
        stillness: true,
        trafficSpeed: false,
        trafficFull: true,
      },
      { type: 'auth.guestChoiceRestored', chosen: true },
      { type: 'shell.navigateTo', tab: 'support' },
      { type: 'catalog.selectionRestored', locationId: 'nl-2' },
    ]);
  });

  it.each([
    ['an unknown locale follows the system', { locale: 'it' }, 'pt-BR', { preference: 'system', locale: 'pt' }],
    ['no locale and no system language give English', {}, null, { preference: 'system', locale: 'en' }],
    ['an unknown theme is the system one', { theme: 'sepia' }, 'ru-RU', { theme: 'system', locale: 'ru' }],
    ['connect at launch only when stored true', { connectOnLaunch: 'yes' }, null, { connectOnLaunch: false }],
  ])('%s', (_name, stored, system, expected) => {
    expect(settingsActions(stored, system)[0]).toMatchObject(expected);
  });

  it('leaves out what is not stored, and a tab or location that cannot be restored', () => {
    const actions = settingsActions({ trafficSpeed: 'on', activeTab: 'proxies', selectedLocationId: '' }, null);
    expect(actions.map((action) => action.type)).toEqual(['settings.restored', 'auth.guestChoiceRestored']);
    expect(actions[0]).not.toHaveProperty('stillness');
    expect(actions[0]).not.toHaveProperty('trafficSpeed');
    expect(actions[0]).toMatchObject({ notificationCategories: {} });
    expect(actions[1]).toEqual({ type: 'auth.guestChoiceRestored', chosen: false });
  });

  it('keeps from a damaged record only the members of their own kind, so the store keeps its defaults', () => {
    const [restored] = settingsActions(
      { notificationsEnabled: 'no', launchAtLogin: 1, preferredVariantId: 7, notificationCategories: { update: false, notice: 'off' } },
      null,
    );
    expect(restored).not.toHaveProperty('notificationsEnabled');
    expect(restored).not.toHaveProperty('launchAtLogin');
    expect(restored).toMatchObject({ preferredVariantId: null, notificationCategories: { update: false } });
    const settings = reduce(stateWith({}), restored!).state.settings;
    expect(settings).toMatchObject({
      notificationsEnabled: initialSettings.notificationsEnabled,
      launchAtLogin: initialSettings.launchAtLogin,
      preferredVariantId: null,
      notificationCategories: { update: false },
    });
  });
});

describe('deep link and power', () => {
  it('opens the split-tunnel import only for a non-empty link', () => {
    expect(deepLinkActions(null)).toEqual([]);
    expect(deepLinkActions('')).toEqual([]);
    expect(deepLinkActions('ortavo://split-set/1/t').map((action) => action.type)).toEqual([
      'shell.navigateTo',
      'shell.settingsRouteOpened',
      'splitTunnel.importOpened',
    ]);
  });

  it.each<[string, unknown, boolean, boolean]>([
    ['an empty record', {}, false, false],
    ['a text', 'battery', false, false],
    ['flags of the wrong kind', { pluggedIn: 0, batteryPercent: 40, saverOn: 'on' }, false, false],
    ['a saver of null on battery', { pluggedIn: false, batteryPercent: 40, saverOn: null }, true, false],
  ])('reads a damaged power answer, %s, flag by flag as plugged in and without saver', (_name, answer, onBattery, powerSaver) => {
    expect(powerAction(answer as PowerStatus)).toEqual({ type: 'settings.powerChanged', onBattery, powerSaver, graphicsRenderer: null });
  });

  it('reads an unknown power state as plugged in without saver', () => {
    expect(powerAction(null)).toEqual({ type: 'settings.powerChanged', onBattery: false, powerSaver: false, graphicsRenderer: null });
    expect(powerAction({ pluggedIn: false, batteryPercent: 40, saverOn: true })).toEqual({
      type: 'settings.powerChanged',
      onBattery: true,
      powerSaver: true,
      graphicsRenderer: null,
    });
  });

  it.each<[string, unknown, string | null]>([
    ['a name', 'llvmpipe (LLVM 15.0.6, 256 bits)', 'llvmpipe (LLVM 15.0.6, 256 bits)'],
    ['none', null, null],
    ['an empty name', '', null],
    ['not a text', 7, null],
  ])("carries the host's GL renderer: %s", (_, graphicsRenderer, expected) => {
    const answer = { pluggedIn: true, batteryPercent: null, saverOn: false, graphicsRenderer } as PowerStatus;
    expect(powerAction(answer)).toMatchObject({ graphicsRenderer: expected });
  });
});
