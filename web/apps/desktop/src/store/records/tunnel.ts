import { connectionModes, tunnelStates } from '../../services/catalogue';
import type { ConnectionModeStatus } from '../slices/settings';
import { isRow, num, parseDate, row, text, texts } from './values';

export type TunnelPhase = 'disconnected' | 'preparing' | 'connecting' | 'connected' | 'reconnecting' | 'disconnecting' | 'failed';

export type TrafficSample = {
  readonly rxBytes: number;
  readonly txBytes: number;
  readonly rxBytesPerSecond: number;
  readonly txBytesPerSecond: number;
  readonly sampledAtUnixMs: number;
};

export type TunnelSnapshot = {
  readonly phase: TunnelPhase;
  readonly locationId: string | null;
  readonly protocolId: string | null;
  readonly phaseKey: string | null;
  readonly connectedAtUnixMs: number | null;
  readonly safeErrorCode: string | null;
  readonly carriesDatagrams: boolean | null;
  readonly traffic: TrafficSample | null;
};

export type KillSwitchRecord = { readonly mode: string; readonly engaged: boolean; readonly allowLocalNetwork?: boolean };

export type LeaseRecord = {
  readonly held: boolean;
  readonly grantedVariantId: string | null;
  readonly grantedVariantRank: number | null;
  readonly grantedVariantLabel: string | null;
};

const PHASE_OF_STATE: Readonly<Record<string, TunnelPhase>> = {
  preparing: 'preparing',
  connecting: 'connecting',
  connected: 'connected',
  reconnecting: 'reconnecting',
  stopping: 'disconnecting',
  stopped: 'disconnected',
  failed: 'failed',
};

/** The engine's tunnel state as a phase; a state the protocol does not list counts as a failure. */
export function tunnelPhase(state: unknown): TunnelPhase {
  return typeof state === 'string' && tunnelStates.has(state) ? PHASE_OF_STATE[state]! : 'failed';
}

export function trafficSample(value: unknown): TrafficSample | null {
  if (!isRow(value)) return null;
  return {
    rxBytes: num(value.rxBytes) ?? 0,
    txBytes: num(value.txBytes) ?? 0,
    rxBytesPerSecond: num(value.rxBytesPerSecond) ?? 0,
    txBytesPerSecond: num(value.txBytesPerSecond) ?? 0,
    sampledAtUnixMs: parseDate(value.sampledAt) ?? 0,
  };
}

export function tunnelSnapshot(tunnel: unknown): TunnelSnapshot {
  const record = row(tunnel);
  const phase = tunnelPhase(record.state);
  return {
    phase,
    locationId: text(record.locationId),
    protocolId: text(record.protocolId),
    phaseKey: null,
    connectedAtUnixMs: phase === 'connected' ? parseDate(record.since) : null,
    safeErrorCode: text(row(record.failure).safeCode),
    carriesDatagrams: typeof record.carriesDatagrams === 'boolean' ? record.carriesDatagrams : null,
    traffic: trafficSample(record.traffic),
  };
}

export function killSwitchRecord(value: unknown): KillSwitchRecord {
  const record = row(value);
  const mode = text(record.mode) ?? '';
  const engaged = record.engaged === true;
  return typeof record.allowLocalNetwork === 'boolean' ? { mode, engaged, allowLocalNetwork: record.allowLocalNetwork } : { mode, engaged };
}

export function leaseRecord(value: unknown): LeaseRecord {
  if (!isRow(value)) return { held: false, grantedVariantId: null, grantedVariantRank: null, grantedVariantLabel: null };
  return {
    held: true,
    grantedVariantId: text(value.variantId),
    grantedVariantRank: num(value.variantRank),
    grantedVariantLabel: text(value.variantLabel),
  };
}

/**
 * The engine's connection-mode record, carried whole but for the members the store reads, which are kept only
 * when of their own kind; the supported modes are only those this client can offer, since each is shown by name.
 */
export function connectionModeStatus(value: unknown): ConnectionModeStatus | null {
  if (!isRow(value)) return null;
  const { mode, activeMode, canChange, supportedModes, listenAddress, ...rest } = value;
  return {
    ...rest,
    ...(typeof mode === 'string' ? { mode } : {}),
    ...(typeof activeMode === 'string' ? { activeMode } : {}),
    ...(typeof canChange === 'boolean' ? { canChange } : {}),
    ...(Array.isArray(supportedModes) ? { supportedModes: texts(supportedModes).filter((name) => connectionModes.has(name)) } : {}),
    ...(typeof listenAddress === 'string' ? { listenAddress } : {}),
  };
}
