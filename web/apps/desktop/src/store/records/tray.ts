/** The tray's one description of what it shows, as the host decodes and writes it. */

export type TrayIconState = 'disconnected' | 'working' | 'protected' | 'degraded' | 'failed' | 'unreachable';

export interface TrayLocation {
  readonly id: string;
  readonly label: string;
  readonly countryCode: string | null;
  readonly latencyLabel: string | null;
}

export interface TrayPanelDetails {
  readonly statusLabel: string;
  readonly detailLabel: string;
  readonly locationLabel: string;
  readonly settingsLabel: string;
  readonly locationsLabel: string;
  readonly hideLabel: string;
  readonly unavailableLabel: string;
  readonly emptyFavoritesLabel: string;
  readonly locationId: string | null;
  readonly countryCode: string | null;
  readonly downloadSpeed: string | null;
  readonly uploadSpeed: string | null;
  readonly theme: string;
  readonly reducedMotion: boolean;
}

export interface TrayModel {
  readonly icon: TrayIconState;
  readonly tooltip: string;
  readonly trafficLabel: string;
  readonly supportUnread: boolean;
  readonly openLabel: string;
  readonly connectLabel: string;
  readonly disconnectLabel: string;
  readonly favoritesLabel: string;
  readonly updateLabel: string;
  readonly websiteLabel: string;
  readonly quitLabel: string;
  readonly canConnect: boolean;
  readonly canDisconnect: boolean;
  readonly favorites: readonly TrayLocation[];
  readonly updateAvailable: boolean;
  readonly canApplyUpdate: boolean;
  readonly panel: TrayPanelDetails | null;
}
