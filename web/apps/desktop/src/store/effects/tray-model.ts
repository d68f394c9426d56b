import type { I18n } from '../../i18n';
import { byteAmount, regionName } from '../../i18n/units';
import type { TrayIconState, TrayLocation, TrayModel, TrayPanelDetails } from '../records/tray';
import { allLocations, findLocation, isPrivateId, locationLabel, type Location } from '../records/location';
import type { AppState } from '../state';
import { protocolName } from '../records/protocol-names';
import { canCommand, connectionStatusLabel, displayStatus } from '../slices/connection';
import { latencySample, latencyValue } from '../slices/latency';
import { motionAllowed } from '../slices/settings';
import { supportUnreadTotal } from '../slices/support';
import { latestTraffic } from '../slices/traffic';
import { canApplyUpdate, updateAvailable } from '../slices/update';

type Status = ReturnType<typeof displayStatus>;

const ICONS: Readonly<Record<Status, TrayIconState>> = {
  connected: 'protected',
  preparing: 'working',
  connecting: 'working',
  disconnecting: 'working',
  reconnecting: 'degraded',
  failed: 'failed',
  serviceUnreachable: 'unreachable',
  incompatible: 'unreachable',
  disconnected: 'disconnected',
};

const TRANSITIONAL: ReadonlySet<Status> = new Set(['preparing', 'connecting', 'reconnecting']);

const MODE_KEYS: Readonly<Record<string, string>> = {
  tun: 'connectionMode.tun',
  system_proxy: 'connectionMode.systemProxy',
  local_proxy: 'connectionMode.localProxy',
};

const TRAY_FAVORITES = 5;

/** The location's name as the tray shows it, with its country. */
export function locationDisplayName(location: Location, i18n: I18n): string {
  let label = locationLabel(location);
  if (label === '' && (location.selfHosted || isPrivateId(location.id))) {
    label = regionName(location.countryCode, i18n.locale) ?? location.countryCode ?? i18n.t('locations.selfHosted');
  }
  return location.countryName !== '' ? `${label}, ${location.countryName}` : label;
}

function favorites(state: AppState, i18n: I18n): TrayLocation[] {
  const chosen = new Set(state.favorites.ids);
  const number = new Intl.NumberFormat(i18n.locale, { maximumFractionDigits: 0 });
  return allLocations(state.catalog.locations, state.ownServers.servers)
    .filter((location) => chosen.has(location.id))
    .slice(0, TRAY_FAVORITES)
    .map((location) => {
      const sample = latencySample(state.latency, location.id);
      const ms = sample.state === 'fresh' ? latencyValue(sample) : null;
      return {
        id: location.id,
        label: locationDisplayName(location, i18n),
        countryCode: location.countryCode,
        latencyLabel: ms === null ? null : `${number.format(Math.round(ms))} ${i18n.t('common.milliseconds')}`,
      };
    });
}

function detailLabel(state: AppState, i18n: I18n, active: boolean): string {
  const modeStatus = state.settings.connectionMode.status;
  const mode = modeStatus?.activeMode ?? modeStatus?.mode ?? null;
  const parts: string[] = [];
  if (mode !== null) parts.push(Object.hasOwn(MODE_KEYS, mode) ? i18n.t(MODE_KEYS[mode]!) : mode);
  const protocol = state.connection.protocolId;
  if (active && state.connection.link === 'ready' && protocol) {
    parts.push(protocolName(protocol, (key) => i18n.t(key)));
  }
  return parts.join(' · ');
}

function panelDetails(state: AppState, i18n: I18n, status: Status, statusLabel: string, systemScheme: 'light' | 'dark'): TrayPanelDetails {
  const active = status !== 'disconnected' && status !== 'failed';
  const { catalog, connection, ownServers } = state;
  const location = active
    ? findLocation(catalog.locations, ownServers.servers, connection.locationId ?? catalog.selectedLocationId)
    : findLocation(catalog.locations, ownServers.servers, catalog.selectedLocationId);
  const traffic = status === 'connected' ? latestTraffic(state.traffic) : null;
  const rate = (bytesPerSecond: number) => i18n.t('home.traffic.rate', { p1: byteAmount(bytesPerSecond, i18n.locale) });
  return {
    statusLabel: status === 'failed' ? i18n.t('tray.panel.failed') : statusLabel,
    detailLabel: detailLabel(state, i18n, active),
    locationLabel: location ? locationDisplayName(location, i18n) : i18n.t('home.chooseLocation'),
    settingsLabel: i18n.t('settings.title'),
    locationsLabel: i18n.t('locations.title'),
    hideLabel: i18n.t('common.close'),
    unavailableLabel: i18n.t('tray.panel.unavailable'),
    emptyFavoritesLabel: i18n.t('tray.panel.emptyFavorites'),
    locationId: location?.id ?? null,
    countryCode: location?.countryCode ?? null,
    downloadSpeed: traffic ? rate(traffic.rxBytesPerSecond) : null,
    uploadSpeed: traffic ? rate(traffic.txBytesPerSecond) : null,
    theme: state.settings.theme === 'system' ? systemScheme : state.settings.theme,
    reducedMotion: !motionAllowed(state.settings),
  };
}

/** The tray's model from the store's state, in the interface's language. */
export function composeTrayModel(state: AppState, i18n: I18n, systemScheme: 'light' | 'dark'): TrayModel {
  const { connection } = state;
  const status = displayStatus(connection);
  const transitional = TRANSITIONAL.has(status);
  const modeStatus = state.settings.connectionMode;
  const statusLabel = i18n.t(connectionStatusLabel(status, modeStatus.status, modeStatus.systemProxyFailed));
  const traffic = status === 'connected' || status === 'reconnecting' ? latestTraffic(state.traffic) : null;
  const commandable = canCommand(connection);
  return {
    icon: ICONS[status],
    tooltip: `${i18n.t('app.name')} — ${statusLabel}`,
    trafficLabel: traffic
      ? `${i18n.t('home.download')} ${byteAmount(traffic.rxBytes, i18n.locale)} · ${i18n.t('home.upload')} ${byteAmount(traffic.txBytes, i18n.locale)}`
      : statusLabel,
    supportUnread: supportUnreadTotal(state.support) > 0,
    openLabel: i18n.t('tray.open'),
    connectLabel: i18n.t('tray.connect'),
    disconnectLabel: i18n.t(transitional ? 'common.cancel' : 'tray.disconnect'),
    favoritesLabel: i18n.t('favorites.title'),
    updateLabel: i18n.t('tray.update'),
    websiteLabel: i18n.t('tray.website'),
    quitLabel: i18n.t('tray.quit'),
    canConnect: commandable && (status === 'disconnected' || status === 'failed'),
    canDisconnect: commandable && (status === 'connected' || transitional),
    favorites: favorites(state, i18n),
    updateAvailable: updateAvailable(state.update),
    canApplyUpdate: canApplyUpdate(state.update),
    panel: panelDetails(state, i18n, status, statusLabel, systemScheme),
  };
}
