import type { LinkState, PowerStatus, UiSettingsRecord } from '../host/adapter';
import { isLanguageCode, resolveLanguage } from '../i18n';
import { isTab } from '../store/shell/routes';
import { isRow } from '../store/records/values';
import { storedCategories, type Theme } from '../store/slices/settings';
import type { Action } from '../store/types';
import type { SystemAppearance } from '../design/appearance';

const THEMES: ReadonlySet<unknown> = new Set<Theme>(['system', 'light', 'dark']);
const isTheme = (value: unknown): value is Theme => THEMES.has(value);

/** The actions that put the stored settings record back into the store at start. */
export function settingsActions(stored: UiSettingsRecord, systemLanguage: string | null): Action[] {
  const locale = stored.locale;
  const preference = locale === 'system' || isLanguageCode(locale) ? locale : 'system';
  const restored: Action = {
    type: 'settings.restored',
    preference,
    locale: resolveLanguage(preference === 'system' ? null : preference, systemLanguage),
    theme: isTheme(stored.theme) ? stored.theme : 'system',
    notificationCategories: storedCategories(stored.notificationCategories),
    connectOnLaunch: stored.connectOnLaunch === true,
    preferredVariantId: typeof stored.preferredVariantId === 'string' ? stored.preferredVariantId : null,
    ...(typeof stored.notificationsEnabled === 'boolean' ? { notificationsEnabled: stored.notificationsEnabled } : {}),
    ...(typeof stored.launchAtLogin === 'boolean' ? { launchAtLogin: stored.launchAtLogin } : {}),
    ...(stored.stillness !== undefined ? { stillness: stored.stillness === 'reduce' } : {}),
    ...(typeof stored.trafficSpeed === 'boolean' ? { trafficSpeed: stored.trafficSpeed } : {}),
    ...(typeof stored.trafficFull === 'boolean' ? { trafficFull: stored.trafficFull } : {}),
  };

  const actions: Action[] = [restored, { type: 'auth.guestChoiceRestored', chosen: stored.accountAccess === 'guest' }];
  if (isTab(stored.activeTab)) actions.push({ type: 'shell.navigateTo', tab: stored.activeTab });
  if (typeof stored.selectedLocationId === 'string' && stored.selectedLocationId !== '') {
    actions.push({ type: 'catalog.selectionRestored', locationId: stored.selectedLocationId });
  }
  return actions;
}

/** A pending deep link opens the split-tunnel import with its text. */
export function deepLinkActions(text: string | null): Action[] {
  if (typeof text !== 'string' || text === '') return [];
  return [
    { type: 'shell.navigateTo', tab: 'settings' },
    { type: 'shell.settingsRouteOpened', route: 'splitTunnel' },
    { type: 'splitTunnel.importOpened', text },
  ];
}

const LINK_STATES: ReadonlySet<unknown> = new Set<LinkState>(['disconnected', 'connecting', 'ready', 'incompatible']);

/** The host's link state; anything but one of its four names counts as no link, as a failed read does. */
export const linkState = (value: unknown): LinkState => (LINK_STATES.has(value) ? (value as LinkState) : 'disconnected');

/** The host's power state; a flag it does not give as a boolean counts as plugged in and without saver. */
export function powerAction(status: PowerStatus | null): Action {
  const power: Partial<Record<keyof PowerStatus, unknown>> = isRow(status) ? status : {};
  const renderer = power.graphicsRenderer;
  return {
    type: 'settings.powerChanged',
    onBattery: power.pluggedIn === false,
    powerSaver: power.saverOn === true,
    graphicsRenderer: typeof renderer === 'string' && renderer !== '' ? renderer : null,
  };
}

export function systemAppearanceActions(appearance: SystemAppearance): Action[] {
  return [{ type: 'settings.motionChanged', enabled: !appearance.prefersReducedMotion }];
}
