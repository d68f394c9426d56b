import { unchangedState } from '../steps';

export type TunnelPhase = 'disconnected' | 'preparing' | 'connecting' | 'connected' | 'reconnecting' | 'disconnecting' | 'failed';

export interface ConnectionSlice {
  readonly link: string;
  readonly reported: TunnelPhase;
  readonly statusRevision: number;
  readonly intent: 'connecting' | 'disconnecting' | null;
  readonly locationId: string | null;
  readonly protocolId: string | null;
  readonly carriesDatagrams: boolean | null;
  readonly phaseKey: string | null;
  readonly connectedAtUnixMs: number | null;
  readonly commandInFlight: boolean;
  readonly safeErrorCode: string | null;
  readonly killSwitchMode: string;
  readonly killSwitchEngaged: boolean;
  readonly killSwitchSupported: boolean;
  readonly requestedVariantId: string | null;
  readonly leaseHeld: boolean;
  readonly grantedVariantId: string | null;
  readonly grantedVariantRank: number | null;
  readonly grantedVariantLabel: string | null;
  readonly variantEscalated: boolean;
  readonly variantEscalationUsed: boolean;
  readonly pendingReconnect: { currentLocationId: string; targetLocationId: string } | null;
}

export const initialConnection: ConnectionSlice = {
  link: 'disconnected',
  reported: 'disconnected',
  statusRevision: 0,
  intent: null,
  locationId: null,
  protocolId: null,
  carriesDatagrams: null,
  phaseKey: null,
  connectedAtUnixMs: null,
  commandInFlight: false,
  safeErrorCode: null,
  killSwitchMode: '',
  killSwitchEngaged: false,
  killSwitchSupported: false,
  requestedVariantId: null,
  leaseHeld: false,
  grantedVariantId: null,
  grantedVariantRank: null,
  grantedVariantLabel: null,
  variantEscalated: false,
  variantEscalationUsed: false,
  pendingReconnect: null,
};

export const connectionStep = unchangedState;

const ACTIVE_PHASES: ReadonlySet<TunnelPhase> = new Set(['preparing', 'connecting', 'connected', 'reconnecting', 'disconnecting']);

export function effectivePhase(connection: ConnectionSlice): TunnelPhase {
  if (ACTIVE_PHASES.has(connection.reported) || connection.intent === null) return connection.reported;
  return connection.intent === 'connecting' ? 'preparing' : 'disconnecting';
}

export function displayStatus(connection: ConnectionSlice): TunnelPhase | 'incompatible' | 'serviceUnreachable' {
  if (connection.link === 'incompatible') return 'incompatible';
  if (connection.link === 'ready') return effectivePhase(connection);
  return 'serviceUnreachable';
}

export function isConnected(connection: ConnectionSlice): boolean {
  return connection.link === 'ready' && connection.reported === 'connected';
}
