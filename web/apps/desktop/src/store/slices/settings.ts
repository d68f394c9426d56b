import type { AppError } from '../app-error';
import { unchangedState } from '../steps';

export interface ConnectionModeRecord {
  readonly status: { readonly mode?: string; readonly activeMode?: string; readonly [member: string]: unknown } | null;
  readonly loading: boolean;
  readonly saving: boolean;
  readonly unavailable: boolean;
  readonly generation: number;
  readonly eventObserved: boolean;
  readonly systemProxyFailed: boolean;
  readonly error: AppError | null;
}

export interface SettingsSlice {
  readonly connectionMode: ConnectionModeRecord;
  readonly localePreference: string;
  readonly locale: string;
  readonly theme: 'system' | 'light' | 'dark';
  readonly systemReduceMotion: boolean;
  readonly onBattery: boolean;
  readonly powerSaver: boolean;
  readonly stillness: boolean;
  readonly trafficSpeed: boolean;
  readonly trafficFull: boolean;
  readonly notificationsEnabled: boolean;
  readonly notificationCategories: Readonly<Record<string, boolean>>;
  readonly launchAtLogin: boolean;
  readonly connectOnLaunch: boolean;
  readonly preferredVariantId: string | null;
  readonly serviceProtocolIds: readonly string[];
  readonly serviceEngines: readonly unknown[];
  readonly serviceVersion: string | null;
  readonly killSwitchSupported: boolean;
  readonly variantOptions: readonly unknown[];
  readonly baselineVariantOffered: boolean;
  readonly diagnostics: readonly unknown[];
  readonly killSwitchMode: string;
  readonly allowLocalNetwork: boolean;
  readonly appVersion: string | null;
}

export const initialSettings: SettingsSlice = {
  connectionMode: {
    status: null,
    loading: false,
    saving: false,
    unavailable: false,
    generation: 0,
    eventObserved: false,
    systemProxyFailed: false,
    error: null,
  },
  localePreference: 'system',
  locale: 'en',
  theme: 'system',
  systemReduceMotion: false,
  onBattery: false,
  powerSaver: false,
  stillness: false,
  trafficSpeed: true,
  trafficFull: false,
  notificationsEnabled: true,
  notificationCategories: {},
  launchAtLogin: false,
  connectOnLaunch: false,
  preferredVariantId: null,
  serviceProtocolIds: [],
  serviceEngines: [],
  serviceVersion: null,
  killSwitchSupported: false,
  variantOptions: [],
  baselineVariantOffered: false,
  diagnostics: [],
  killSwitchMode: '',
  allowLocalNetwork: false,
  appVersion: null,
};

export const settingsStep = unchangedState;

/** The step over `settings.connectionMode`, kept apart from the settings step. */
export const connectionModeStep = unchangedState;

/** The mode the engine runs in: its active mode, else the chosen mode, else the tunnel adapter. */
export function currentConnectionMode(settings: SettingsSlice): string {
  const status = settings.connectionMode.status;
  return status?.activeMode ?? status?.mode ?? 'tun';
}
