import type { AppError } from '../app-error';
import type { Location, VariantOption } from '../records/location';
import { isPort } from '../records/values';
import type { CapabilitiesChanged } from './connection';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export interface ConnectionModeStatus {
  readonly mode?: string;
  readonly activeMode?: string;
  readonly canChange?: boolean;
  readonly supportedModes?: readonly string[];
  readonly listenAddress?: string;
  readonly [member: string]: unknown;
}

export interface ConnectionModeRecord {
  readonly status: ConnectionModeStatus | null;
  readonly loading: boolean;
  readonly saving: boolean;
  readonly unavailable: boolean;
  readonly generation: number;
  readonly eventObserved: boolean;
  readonly systemProxyFailed: boolean;
  readonly error: AppError | null;
}

export type DiagnosticsCheck = {
  readonly id: 'service' | 'controlPlane';
  readonly status: 'pass' | 'unavailable' | 'fail';
  readonly safeCode: string | null;
};

export interface Diagnostics {
  readonly checks: readonly DiagnosticsCheck[];
  readonly running: boolean;
  readonly completedAtUnixMs: number | null;
}

export type Theme = 'system' | 'light' | 'dark';

export interface SettingsSlice {
  readonly connectionMode: ConnectionModeRecord;
  readonly localePreference: string;
  readonly locale: string;
  readonly theme: Theme;
  readonly systemReduceMotion: boolean;
  readonly onBattery: boolean;
  readonly powerSaver: boolean;
  /** What draws the host's GL, once the host has been asked (the globe waits for it): null when it cannot tell. */
  readonly hostGraphics: 'pending' | { readonly renderer: string | null };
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
  readonly variantOptions: readonly VariantOption[];
  readonly baselineVariantOffered: boolean;
  readonly diagnostics: Diagnostics;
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
  hostGraphics: 'pending',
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
  diagnostics: { checks: [], running: false, completedAtUnixMs: null },
  killSwitchMode: '',
  allowLocalNetwork: false,
  appVersion: null,
};

export type SettingsAction =
  | {
      readonly type: 'settings.restored';
      readonly preference: string;
      readonly locale: string;
      readonly theme: Theme;
      readonly notificationsEnabled?: boolean;
      readonly notificationCategories?: Readonly<Record<string, boolean>>;
      readonly launchAtLogin?: boolean;
      readonly connectOnLaunch: boolean;
      readonly preferredVariantId?: string | null;
      readonly stillness?: boolean;
      readonly trafficSpeed?: boolean;
      readonly trafficFull?: boolean;
    }
  | { readonly type: 'settings.localeChanged'; readonly preference: string; readonly locale: string }
  | { readonly type: 'settings.themeChanged'; readonly theme: Theme }
  | {
      readonly type:
        | 'settings.stillnessChanged'
        | 'settings.trafficSpeedChanged'
        | 'settings.trafficFullChanged'
        | 'settings.launchAtLoginChanged'
        | 'settings.connectOnLaunchChanged'
        | 'settings.motionChanged'
        | 'settings.localNetworkChanged';
      readonly enabled: boolean;
    }
  | { readonly type: 'settings.autostartReported'; readonly registered: boolean }
  | {
      readonly type: 'settings.powerChanged';
      readonly onBattery: boolean;
      readonly powerSaver: boolean;
      readonly graphicsRenderer?: string | null;
    }
  | { readonly type: 'settings.appVersionChanged'; readonly version: string }
  | { readonly type: 'settings.diagnosticsRunRequested' }
  | { readonly type: 'settings.diagnosticsReportCopied'; readonly text: string }
  | { readonly type: 'service.diagnosticsCompleted'; readonly checks: readonly DiagnosticsCheck[]; readonly completedAtUnixMs: number }
  | CapabilitiesChanged;

export type SettingsEffect =
  | { readonly kind: 'persist.saveSettings'; readonly settings: SettingsSlice }
  | { readonly kind: 'persist.saveShellLayout'; readonly activeTab: string }
  | {
      readonly kind: 'persist.saveSupportLayout';
      readonly panelWidth: number;
      readonly panelHeight: number;
      readonly windowWidth: number;
      readonly windowHeight: number;
    }
  | { readonly kind: 'persist.applyAutostart'; readonly enabled: boolean }
  | { readonly kind: 'ipc.runDiagnostics' }
  | { readonly kind: 'ipc.copyDiagnosticsReport'; readonly text: string }
  | { readonly kind: 'ipc.requestCapabilities' };

/** The patch that "persist.saveSettings" writes into the host's record. */
export function settingsPatch(settings: SettingsSlice): Record<string, unknown> {
  return {
    theme: settings.theme === 'system' ? null : settings.theme,
    locale: settings.localePreference === 'system' ? null : settings.localePreference,
    launchAtLogin: settings.launchAtLogin,
    connectOnLaunch: settings.connectOnLaunch,
    notificationsEnabled: settings.notificationsEnabled,
    notificationCategories: settings.notificationCategories,
    preferredVariantId: settings.preferredVariantId,
    stillness: settings.stillness ? 'reduce' : 'full',
    trafficSpeed: settings.trafficSpeed,
    trafficFull: settings.trafficFull,
  };
}

type Result = SliceResult<SettingsSlice>;

/** The variant options follow the selected location; nothing changes when they are the same. */
function refreshVariants(location: Location | null, settings: SettingsSlice): SettingsSlice {
  const options = location?.maskingLevels ?? [];
  const baseline = location?.offersBaselineLevel ?? false;
  const sameOptions = options === settings.variantOptions || (options.length === 0 && settings.variantOptions.length === 0);
  if (sameOptions && baseline === settings.baselineVariantOffered) return settings;
  return { ...settings, variantOptions: sameOptions ? settings.variantOptions : options, baselineVariantOffered: baseline };
}

type Preference = 'stillness' | 'trafficSpeed' | 'trafficFull' | 'launchAtLogin' | 'connectOnLaunch';

const PREFERENCE_OF: Readonly<Record<string, Preference>> = {
  'settings.stillnessChanged': 'stillness',
  'settings.trafficSpeedChanged': 'trafficSpeed',
  'settings.trafficFullChanged': 'trafficFull',
  'settings.launchAtLoginChanged': 'launchAtLogin',
  'settings.connectOnLaunchChanged': 'connectOnLaunch',
};

function saved(settings: SettingsSlice, extra: readonly Effect[] = []): Result {
  return { slice: settings, effects: [{ kind: 'persist.saveSettings', settings }, ...extra] };
}

/** The notification categories of a stored record: its boolean members, nothing else. */
export function storedCategories(value: unknown): Readonly<Record<string, boolean>> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  return Object.fromEntries(Object.entries(value).filter(([, on]) => typeof on === 'boolean')) as Record<string, boolean>;
}

export const settingsStep: SliceStep<SettingsSlice> = (settings, a) => {
  const same: Result = { slice: settings, effects: NO_EFFECTS };
  const changed = (patch: Partial<SettingsSlice>): Result => ({ slice: { ...settings, ...patch }, effects: NO_EFFECTS });
  switch (a.type) {
    case 'settings.restored':
      return changed({
        localePreference: a.preference,
        locale: a.locale,
        theme: a.theme,
        notificationsEnabled: a.notificationsEnabled ?? initialSettings.notificationsEnabled,
        notificationCategories: a.notificationCategories ?? {},
        launchAtLogin: a.launchAtLogin ?? initialSettings.launchAtLogin,
        connectOnLaunch: a.connectOnLaunch,
        preferredVariantId: a.preferredVariantId ?? null,
        ...(a.stillness !== undefined ? { stillness: a.stillness } : {}),
        ...(a.trafficSpeed !== undefined ? { trafficSpeed: a.trafficSpeed } : {}),
        ...(a.trafficFull !== undefined ? { trafficFull: a.trafficFull } : {}),
      });
    case 'settings.localeChanged': {
      const next = { ...settings, localePreference: a.preference, locale: a.locale };
      return saved(next, a.signedIn ? [{ kind: 'api.loadCatalog', language: a.locale }] : []);
    }
    case 'settings.themeChanged':
      return saved({ ...settings, theme: a.theme });
    case 'settings.stillnessChanged':
    case 'settings.trafficSpeedChanged':
    case 'settings.trafficFullChanged':
    case 'settings.connectOnLaunchChanged':
      return saved({ ...settings, [PREFERENCE_OF[a.type]!]: a.enabled });
    case 'settings.launchAtLoginChanged': {
      const enabled = a.enabled;
      return saved({ ...settings, launchAtLogin: enabled }, [{ kind: 'persist.applyAutostart', enabled }]);
    }
    case 'settings.autostartReported':
      if (a.registered === settings.launchAtLogin) return same;
      return saved({ ...settings, launchAtLogin: a.registered });
    case 'settings.powerChanged': {
      const graphics = a.graphicsRenderer === undefined ? settings.hostGraphics : { renderer: a.graphicsRenderer };
      const sameGraphics =
        graphics === settings.hostGraphics ||
        (settings.hostGraphics !== 'pending' && graphics !== 'pending' && graphics.renderer === settings.hostGraphics.renderer);
      if (a.onBattery === settings.onBattery && a.powerSaver === settings.powerSaver && sameGraphics) return same;
      return changed({ onBattery: a.onBattery, powerSaver: a.powerSaver, ...(sameGraphics ? {} : { hostGraphics: graphics }) });
    }
    case 'settings.motionChanged':
      return settings.systemReduceMotion === !a.enabled ? same : changed({ systemReduceMotion: !a.enabled });
    case 'settings.appVersionChanged':
      return settings.appVersion === a.version ? same : changed({ appVersion: a.version });
    case 'settings.localNetworkChanged':
      if (a.enabled === settings.allowLocalNetwork) return same;
      return {
        slice: { ...settings, allowLocalNetwork: a.enabled },
        effects: [{ kind: 'ipc.setKillSwitch', mode: settings.killSwitchMode, allowLocalNetwork: a.enabled }],
      };
    case 'service.killSwitchChanged':
      return changed({
        killSwitchMode: a.mode,
        ...(a.allowLocalNetwork !== undefined ? { allowLocalNetwork: a.allowLocalNetwork } : {}),
      });
    case 'settings.diagnosticsRunRequested':
      if (settings.diagnostics.running) return same;
      return {
        slice: { ...settings, diagnostics: { ...settings.diagnostics, running: true } },
        effects: [{ kind: 'ipc.runDiagnostics' }],
      };
    case 'settings.diagnosticsReportCopied':
      return { slice: settings, effects: [{ kind: 'ipc.copyDiagnosticsReport', text: a.text }] };
    case 'service.diagnosticsCompleted':
      return changed({ diagnostics: { checks: a.checks, running: false, completedAtUnixMs: a.completedAtUnixMs } });
    case 'service.capabilitiesChanged': {
      const next = refreshVariants(a.selectedLocation, {
        ...settings,
        serviceEngines: a.engines,
        serviceVersion: a.serviceVersion,
        killSwitchSupported: a.killSwitchSupported,
        serviceProtocolIds: a.protocolIds,
      });
      return { slice: next, effects: NO_EFFECTS };
    }
    case 'catalog.loaded':
    case 'catalog.locationSelected':
    case 'catalog.locationChosen':
      return { slice: refreshVariants(a.selectedLocation, settings), effects: NO_EFFECTS };
    default:
      return same;
  }
};

export type ConnectionModeAction =
  | { readonly type: 'settings.connectionModeRefreshRequested' }
  | { readonly type: 'settings.connectionModeLoaded'; readonly generation: number; readonly status: ConnectionModeStatus | null }
  | { readonly type: 'settings.connectionModeFailed'; readonly generation: number; readonly error: AppError; readonly unsupported: boolean }
  | { readonly type: 'settings.connectionModeSetRequested'; readonly mode: string; readonly listenPort?: number }
  | { readonly type: 'settings.connectionModeEndpointCopied' }
  | { readonly type: 'service.connectionModeChanged'; readonly status: ConnectionModeStatus | null }
  | { readonly type: 'connection.systemProxyFailed'; readonly messageKey: string };

export type ConnectionModeEffect =
  | { readonly kind: 'ipc.requestConnectionMode'; readonly generation: number }
  | { readonly kind: 'ipc.setConnectionMode'; readonly generation: number; readonly mode: string; readonly listenPort?: number }
  | { readonly kind: 'ipc.copyConnectionModeEndpoint'; readonly text: string };

const modeError = (messageKey: string, safeCode: string): AppError => ({ messageKey, safeCode, retryable: false });

function withMode(settings: SettingsSlice, patch: Partial<ConnectionModeRecord>): SettingsSlice {
  return { ...settings, connectionMode: { ...settings.connectionMode, ...patch } };
}

function requestMode(settings: SettingsSlice, link: string): Result {
  const mode = settings.connectionMode;
  if (link !== 'ready' || mode.saving) return { slice: settings, effects: NO_EFFECTS };
  const generation = mode.generation + 1;
  return { slice: withMode(settings, { generation, loading: true }), effects: [{ kind: 'ipc.requestConnectionMode', generation }] };
}

export const connectionModeStep: SliceStep<SettingsSlice> = (settings, a) => {
  const mode = settings.connectionMode;
  const same: Result = { slice: settings, effects: NO_EFFECTS };
  switch (a.type) {
    case 'service.linkChanged':
      if (a.link === 'ready') return requestMode(settings, a.link);
      return {
        slice: withMode(settings, { generation: mode.generation + 1, status: null, loading: false, saving: false }),
        effects: NO_EFFECTS,
      };
    case 'service.statusChanged':
    case 'settings.connectionModeRefreshRequested':
      return requestMode(settings, a.link);
    case 'settings.connectionModeLoaded':
      if (a.generation !== mode.generation) return same;
      return {
        slice: withMode(settings, {
          status: mode.saving && mode.eventObserved ? mode.status : a.status,
          loading: false,
          saving: false,
          error: null,
          unavailable: false,
          eventObserved: false,
        }),
        effects: NO_EFFECTS,
      };
    case 'service.connectionModeChanged':
      if (mode.saving)
        return { slice: withMode(settings, { status: a.status, unavailable: false, eventObserved: true }), effects: NO_EFFECTS };
      return {
        slice: withMode(settings, { status: a.status, unavailable: false, generation: mode.generation + 1, loading: false }),
        effects: NO_EFFECTS,
      };
    case 'settings.connectionModeFailed':
      if (a.generation !== mode.generation) return same;
      return {
        slice: withMode(settings, { loading: false, saving: false, error: a.error, unavailable: a.unsupported }),
        effects: NO_EFFECTS,
      };
    case 'settings.connectionModeSetRequested': {
      const status = mode.status;
      const connection = a.tunnel;
      if (!status || status.canChange !== true || mode.loading || mode.saving) return same;
      if (connection.link !== 'ready' || connection.commandInFlight || connection.intent !== null) return same;
      if (connection.reported !== 'disconnected' && connection.reported !== 'failed') return same;
      if (!Array.isArray(status.supportedModes) || !status.supportedModes.includes(a.mode)) return same;
      if (a.listenPort !== undefined && !isPort(a.listenPort)) {
        return { slice: withMode(settings, { error: modeError('connectionMode.invalidPort', 'E_INVALID_PARAMS') }), effects: NO_EFFECTS };
      }
      if (a.mode !== 'tun' && (settings.killSwitchMode !== 'off' || a.splitTunnelMode !== 'off')) {
        return { slice: withMode(settings, { error: modeError('connectionMode.protectionConflict', 'E_FORBIDDEN') }), effects: NO_EFFECTS };
      }
      const generation = mode.generation + 1;
      return {
        slice: withMode(settings, { generation, saving: true, error: null, eventObserved: false }),
        effects: [
          {
            kind: 'ipc.setConnectionMode',
            generation,
            mode: a.mode,
            ...(a.listenPort !== undefined ? { listenPort: a.listenPort } : {}),
          },
        ],
      };
    }
    case 'settings.connectionModeEndpointCopied':
      if (!mode.status || typeof mode.status.listenAddress !== 'string') return same;
      return { slice: settings, effects: [{ kind: 'ipc.copyConnectionModeEndpoint', text: mode.status.listenAddress }] };
    case 'connection.systemProxyFailed': {
      return {
        slice: a.messageKey === 'systemProxy.applyFailed' ? withMode(settings, { systemProxyFailed: true }) : settings,
        effects: NO_EFFECTS,
        shell: { notice: { id: 'system-proxy', tone: 'failure', titleKey: a.messageKey, safeCode: 'E_SYSTEM_PROXY' } },
      };
    }
    case 'connection.connectRequested':
      if (!mode.systemProxyFailed || a.intent !== 'connecting') return same;
      return { slice: withMode(settings, { systemProxyFailed: false }), effects: NO_EFFECTS };
    default:
      return same;
  }
};

/** The mode the engine runs in: its active mode, else the chosen mode, else the tunnel adapter. */
export function currentConnectionMode(settings: SettingsSlice): string {
  const status = settings.connectionMode.status;
  return status?.activeMode ?? status?.mode ?? 'tun';
}

export const powerConstrained = (settings: SettingsSlice) => settings.onBattery || settings.powerSaver;
export const motionAllowed = (settings: SettingsSlice) => !settings.systemReduceMotion && !settings.stillness;
export const notificationEnabled = (settings: SettingsSlice, category: string) =>
  settings.notificationsEnabled && settings.notificationCategories[category] !== false;
