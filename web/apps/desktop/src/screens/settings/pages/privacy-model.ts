import { effectivePhase } from '../../../store/slices/connection';
import type { AppState } from '../../../store/state';

export const MODE_NAMES: Readonly<Record<string, string>> = {
  tun: 'connectionMode.tun',
  system_proxy: 'connectionMode.systemProxy',
  local_proxy: 'connectionMode.localProxy',
};
export const MODE_HELP: Readonly<Record<string, string>> = {
  tun: 'connectionMode.tunHelp',
  system_proxy: 'connectionMode.systemProxyHelp',
  local_proxy: 'connectionMode.localProxyHelp',
};
export const isProxyMode = (mode: string | undefined) => mode === 'system_proxy' || mode === 'local_proxy';

/** A port as typed: one to five digits with a value from 1 to 65535, or null. */
export function parsePort(text: string): number | null {
  if (!/^\d{1,5}$/.test(text)) return null;
  const value = Number(text);
  return value >= 1 && value <= 65535 ? value : null;
}

export interface PrivacyModel {
  readonly mode: string | null;
  /** Why the mode cannot change now, shown as "stop first". */
  readonly stopFirst: boolean;
  readonly optionsDisabled: boolean;
  readonly supported: readonly string[];
  readonly proxy: boolean;
  readonly port: number | null;
  readonly address: string | null;
  readonly killSwitchMode: string;
  readonly killSwitchDisabled: boolean;
  /** "auto" and "always_on" are off limits while a proxy mode is configured or active. */
  readonly strictKillSwitchDisabled: boolean;
  readonly splitConflict: boolean;
}

export function privacyModel(state: AppState): PrivacyModel {
  const record = state.settings.connectionMode;
  const status = record.status;
  const connection = state.connection;
  const phase = effectivePhase(connection);
  const tunnelIdle = phase === 'disconnected' || phase === 'failed';
  const mode = status?.mode ?? null;
  const proxyNow = isProxyMode(status?.mode) || isProxyMode(status?.activeMode);
  const port = typeof status?.listenPort === 'number' ? status.listenPort : null;
  return {
    mode,
    stopFirst: status?.canChange !== true || !tunnelIdle || connection.intent !== null,
    optionsDisabled:
      status?.canChange !== true ||
      record.saving ||
      record.loading ||
      connection.link !== 'ready' ||
      connection.commandInFlight ||
      connection.intent !== null ||
      !tunnelIdle,
    supported: Array.isArray(status?.supportedModes) ? status.supportedModes : [],
    proxy: isProxyMode(mode ?? undefined),
    port,
    address: typeof status?.listenAddress === 'string' ? status.listenAddress : null,
    killSwitchMode: state.settings.killSwitchMode,
    killSwitchDisabled: !state.settings.killSwitchSupported,
    strictKillSwitchDisabled: proxyNow,
    splitConflict: state.splitTunnel.mode !== 'off' && state.settings.killSwitchMode !== 'off' && state.settings.killSwitchMode !== '',
  };
}
