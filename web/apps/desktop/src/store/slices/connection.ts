import type { LinkState } from '../../host/adapter';
import type { CarriedAction, VariantChoice } from '../actions';
import type { NoticeRequest } from '../shell/notices';
import type { ShellPatch } from '../shell/patch';
import { safeCodeError, type AppError } from '../app-error';
import { findLocation, isOwnServerId, isPrivateId, isUsable, resolveLocationId } from '../records/location';
import type { KillSwitchRecord, LeaseRecord, TunnelPhase, TunnelSnapshot } from '../records/tunnel';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export type { TunnelPhase } from '../records/tunnel';

export interface ConnectionSlice {
  readonly link: LinkState | string;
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

export type RefusalReason = 'serviceLinkDown' | 'commandInFlight' | 'disconnectInProgress' | 'noLocationChosen';

export type CapabilitiesChanged = {
  readonly type: 'service.capabilitiesChanged';
  readonly protocolIds: readonly string[];
  readonly engines: readonly unknown[];
  readonly serviceVersion: string;
  readonly killSwitchSupported: boolean;
};

export type ConnectionAction =
  | { readonly type: 'service.linkChanged'; readonly link: LinkState | string }
  | CapabilitiesChanged
  | { readonly type: 'connection.connectRequested'; readonly locationId: string | null }
  | { readonly type: 'connection.reconnectConfirmed' }
  | { readonly type: 'connection.reconnectDismissed' }
  | { readonly type: 'connection.disconnectRequested' }
  | { readonly type: 'connection.serviceRetryRequested' }
  | { readonly type: 'connection.actionRefused'; readonly reason: RefusalReason }
  | { readonly type: 'connection.commandFailed'; readonly error: AppError }
  | { readonly type: 'connection.killSwitchFailed'; readonly error: AppError }
  | { readonly type: 'connection.killSwitchModeRequested'; readonly mode: string }
  | { readonly type: 'connection.disarmRequested' }
  | { readonly type: 'service.statusChanged'; readonly snapshot: TunnelSnapshot }
  | ({ readonly type: 'service.killSwitchChanged' } & KillSwitchRecord)
  | ({ readonly type: 'service.leaseChanged' } & LeaseRecord);

export type ConnectionEffect =
  | { readonly kind: 'ipc.start'; readonly locationId: string; readonly preferredVariantId: string | null }
  | { readonly kind: 'ipc.stop' }
  | { readonly kind: 'ipc.requestStatus' }
  | { readonly kind: 'ipc.requestKillSwitch' }
  | { readonly kind: 'ipc.setKillSwitch'; readonly mode: string; readonly allowLocalNetwork?: boolean }
  | { readonly kind: 'ipc.reconnect' };

const ACTIVE_PHASES: ReadonlySet<TunnelPhase> = new Set(['preparing', 'connecting', 'connected', 'reconnecting', 'disconnecting']);
const KILL_SWITCH_MODES: ReadonlySet<string> = new Set(['off', 'auto', 'always_on']);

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

export const canCommand = (connection: ConnectionSlice) => connection.link === 'ready' && !connection.commandInFlight;

export function killSwitchBlocking(connection: ConnectionSlice): boolean {
  const phase = effectivePhase(connection);
  return (
    connection.killSwitchEngaged && !ACTIVE_PHASES.has(phase) && (phase !== 'disconnected' || connection.killSwitchMode !== 'always_on')
  );
}

const CONNECTION_NOTICE = 'connection';

const withConnection = (connection: ConnectionSlice, patch: Partial<ConnectionSlice>): ConnectionSlice => ({ ...connection, ...patch });

const NO_ANSWER_CODES = new Set(['handshake_timeout', 'no_working_endpoint']);
const NOT_STARTED_CODES = new Set(['engine_start_failed', 'device_io_failed', 'network_failed', 'internal']);
const MAPPED_CODES = new Set([
  'proxy_listen_failed',
  'connection_mode_conflict',
  'killswitch_required',
  'adapter_create_failed',
  'adapter_unavailable',
  'device_over_limit',
  'device_proof_required',
  'device_revoked',
  'E_UPDATE_REQUIRED',
  'E_BUSY',
  'E_UNAVAILABLE',
  'E_OVERLOADED',
  'E_FORBIDDEN',
]);

/** The notice that explains a failed connect by the engine's failure code. */
export function failureNotice(code: string | null, ownServer: boolean): NoticeRequest {
  const notice = (titleKey: string, messageKey: string | null = null): NoticeRequest => ({
    id: CONNECTION_NOTICE,
    tone: 'failure',
    titleKey,
    messageKey,
    safeCode: code === '' ? null : code,
  });
  if (code === null || code === '') {
    return ownServer ? notice('error.connect.no_answer.title', 'error.connect.no_answer.own_detail') : notice('common.error.generic');
  }
  if (NO_ANSWER_CODES.has(code)) {
    return notice(
      'error.connect.no_answer.title',
      ownServer ? 'error.connect.no_answer.own_detail' : 'error.connect.no_answer.fleet_detail',
    );
  }
  if (code === 'resolve_failed') return notice('error.connect.address.title', 'error.connect.address.detail');
  if (code === 'lease_unavailable') return notice('error.connect.service.title', 'error.connect.service.detail');
  if (NOT_STARTED_CODES.has(code)) {
    return notice('error.connect.tunnel_not_started.title', 'error.connect.tunnel_not_started.detail');
  }
  if (MAPPED_CODES.has(code)) return notice(safeCodeError(code).messageKey);
  return notice('common.error.withCode');
}

/** The next stronger variant after `requestedId` among the options; null when there is none. */
export function nextVariantOf(
  options: readonly { id: string; rank: number }[],
  requestedId: string | null,
): { id: string; rank: number } | null {
  if (options.length === 0) return null;
  let floor = 0;
  if (requestedId !== null) {
    const requested = options.find((option) => option.id === requestedId);
    if (!requested) return null;
    floor = requested.rank;
  }
  let best: { id: string; rank: number } | null = null;
  for (const option of options) if (option.rank > floor && (!best || option.rank < best.rank)) best = option;
  return best;
}

type Result = SliceResult<ConnectionSlice>;

function startConnect(connection: ConnectionSlice, locationId: string, variantId: string | null, escalated: boolean): Result {
  return {
    slice: withConnection(connection, {
      intent: 'connecting',
      phaseKey: 'preparing',
      locationId,
      commandInFlight: true,
      safeErrorCode: null,
      connectedAtUnixMs: null,
      requestedVariantId: variantId,
      leaseHeld: false,
      grantedVariantId: null,
      grantedVariantRank: null,
      grantedVariantLabel: null,
      variantEscalated: escalated,
      variantEscalationUsed: escalated,
      pendingReconnect: null,
    }),
    effects: [{ kind: 'ipc.start', locationId, preferredVariantId: variantId }],
    shell: { clearNotice: CONNECTION_NOTICE },
  };
}

function userVariant(variants: VariantChoice, locationId: string): string | null {
  if (isPrivateId(locationId) || !variants.supported) return null;
  return variants.preferredId;
}

function connectRequested(connection: ConnectionSlice, a: Extract<CarriedAction, { type: 'connection.connectRequested' }>): Result {
  const same = { slice: connection, effects: NO_EFFECTS };
  const requested = a.locationId;
  if (!canCommand(connection) || requested === null) return same;
  const locationId = resolveLocationId(a.locations, requested, connection.protocolId);
  if (!isPrivateId(locationId) && !a.fleet.allowed) {
    if (!a.fleet.signedIn || !a.fleet.entitlementExpired) return same;
    const standing = a.fleet.standing;
    const s = standing === null || standing === 'active' || standing === 'trial' ? 'unknown' : standing;
    return {
      slice: connection,
      effects: NO_EFFECTS,
      shell: {
        notice: { id: CONNECTION_NOTICE, tone: 'failure', titleKey: `account.status.${s}`, messageKey: `account.statusDetail.${s}` },
      },
    };
  }
  if (connection.reported === 'connected' && connection.locationId !== null && connection.locationId !== locationId) {
    return {
      slice: withConnection(connection, { pendingReconnect: { currentLocationId: connection.locationId, targetLocationId: locationId } }),
      effects: NO_EFFECTS,
    };
  }
  return startConnect(connection, locationId, userVariant(a.variants, locationId), false);
}

/** A connect again with the next stronger variant, when this failure allows one. */
function escalation(connection: ConnectionSlice, variants: VariantChoice, failureCode: string | null): Result | null {
  const locationId = connection.locationId;
  if (connection.variantEscalationUsed || failureCode === 'lease_unavailable') return null;
  if (connection.link !== 'ready' || !variants.supported || variants.preferredId !== null) return null;
  if (locationId === null || isPrivateId(locationId)) return null;
  const next = nextVariantOf(variants.options as readonly { id: string; rank: number }[], connection.requestedVariantId);
  return next ? startConnect(connection, locationId, next.id, true) : null;
}

const ownServerLocation = (connection: ConnectionSlice) => connection.locationId !== null && isOwnServerId(connection.locationId);

function statusChanged(before: ConnectionSlice, a: Extract<CarriedAction, { type: 'service.statusChanged' }>): Result {
  const snapshot = a.snapshot;
  const attempting =
    before.commandInFlight ||
    before.intent === 'connecting' ||
    before.reported === 'preparing' ||
    before.reported === 'connecting' ||
    before.reported === 'reconnecting';
  const ended = snapshot.phase === 'disconnected' || snapshot.phase === 'failed';
  const next = withConnection(before, {
    reported: snapshot.phase,
    statusRevision: before.statusRevision + 1,
    intent: null,
    locationId: snapshot.locationId ?? before.locationId,
    protocolId: snapshot.protocolId,
    carriesDatagrams: snapshot.carriesDatagrams,
    phaseKey: snapshot.phaseKey,
    connectedAtUnixMs: snapshot.connectedAtUnixMs,
    safeErrorCode: snapshot.safeErrorCode,
    commandInFlight: false,
    variantEscalated: before.variantEscalated && !ended,
  });
  const shell: ShellPatch | undefined = snapshot.phase === 'connected' ? { clearNotice: CONNECTION_NOTICE } : undefined;
  const settled = (effects: readonly Effect[]): Result => ({ slice: next, effects, ...(shell ? { shell } : {}) });

  if (before.reported === 'connected' && ended && !before.commandInFlight && before.intent === null && !a.windowVisible) {
    return settled([{ kind: 'tray.notifyConnectionLost', killSwitchEngaged: next.killSwitchEngaged }]);
  }
  if (snapshot.phase === 'failed' && attempting) {
    const escalated = escalation(next, a.variants, snapshot.safeErrorCode);
    if (escalated) return escalated;
    return { slice: next, effects: NO_EFFECTS, shell: { notice: failureNotice(snapshot.safeErrorCode, ownServerLocation(next)) } };
  }
  const locationId = next.locationId;
  if (snapshot.phase === 'connected' && locationId !== null && locationId !== a.selectedLocationId) {
    const found = findLocation(a.locations, a.ownServers, locationId);
    if (found) return settled([{ kind: 'shell.perform', action: { type: 'catalog.locationSelected', locationId: found.id } }]);
  }
  return settled(NO_EFFECTS);
}

function commandFailed(before: ConnectionSlice, a: Extract<CarriedAction, { type: 'connection.commandFailed' }>): Result {
  const error = a.error;
  const next = withConnection(before, {
    commandInFlight: false,
    intent: null,
    reported: 'failed',
    phaseKey: null,
    safeErrorCode: error.safeCode,
    variantEscalated: false,
  });
  const escalated = escalation(next, a.variants, error.safeCode);
  if (escalated) return escalated;
  // An engine may refuse a start or a stop while its tunnel stays up: "failed" is only this window's guess,
  // so the engine's own word is asked for at once and the window follows it.
  const effects: readonly Effect[] = next.link === 'ready' ? [{ kind: 'ipc.requestStatus' }] : NO_EFFECTS;
  if (!before.commandInFlight && before.intent === null) return { slice: next, effects };
  const code = error.safeCode;
  const notice: NoticeRequest =
    code !== null && code !== '' && before.intent !== 'disconnecting'
      ? failureNotice(code, ownServerLocation(next))
      : { id: CONNECTION_NOTICE, tone: 'failure', titleKey: error.messageKey, safeCode: code };
  return { slice: next, effects, shell: { notice } };
}

const REFUSALS: Readonly<Record<RefusalReason, { journal: string; titleKey: string; messageKey: string | null }>> = {
  serviceLinkDown: { journal: 'service_link_down', titleKey: 'home.connect.refused.serviceLink', messageKey: null },
  commandInFlight: { journal: 'command_in_flight', titleKey: 'home.connect.refused.commandInFlight', messageKey: null },
  disconnectInProgress: { journal: 'disconnect_in_progress', titleKey: 'home.connect.refused.disconnecting', messageKey: null },
  noLocationChosen: {
    journal: 'no_location_chosen',
    titleKey: 'error.connect.no_locations.title',
    messageKey: 'error.connect.no_locations.detail',
  },
};

export const refusalJournalValue = (reason: RefusalReason) => REFUSALS[reason].journal;

export const connectionStep: SliceStep<ConnectionSlice> = (connection, a) => {
  const same: Result = { slice: connection, effects: NO_EFFECTS };
  const put = (patch: Partial<ConnectionSlice>): Result => ({ slice: withConnection(connection, patch), effects: NO_EFFECTS });
  switch (a.type) {
    case 'service.linkChanged': {
      if (a.link === connection.link) return same;
      const ready = a.link === 'ready';
      return {
        slice: withConnection(connection, { link: a.link, commandInFlight: ready && connection.commandInFlight }),
        effects: ready
          ? [
              { kind: 'ipc.requestStatus' },
              { kind: 'ipc.requestCapabilities' },
              { kind: 'ipc.requestKillSwitch' },
              { kind: 'auth.restoreSession' },
            ]
          : NO_EFFECTS,
      };
    }
    case 'service.capabilitiesChanged':
      if (connection.killSwitchSupported === a.killSwitchSupported) return same;
      return put({ killSwitchSupported: a.killSwitchSupported });
    case 'connection.serviceRetryRequested':
      return { slice: connection, effects: [{ kind: 'ipc.reconnect' }] };
    case 'connection.connectRequested':
      return connectRequested(connection, a);
    case 'connection.reconnectConfirmed': {
      const pending = connection.pendingReconnect;
      if (!pending) return same;
      if (!canCommand(connection)) return put({ pendingReconnect: null });
      return startConnect(connection, pending.targetLocationId, userVariant(a.variants, pending.targetLocationId), false);
    }
    case 'connection.reconnectDismissed':
      return connection.pendingReconnect ? put({ pendingReconnect: null }) : same;
    case 'catalog.locationChosen': {
      const phase = connection.reported;
      if ((phase !== 'connected' && phase !== 'reconnecting') || !canCommand(connection)) return same;
      const target = findLocation(a.locations, a.ownServers, a.locationId, connection.protocolId);
      if (!target || !isUsable(target) || connection.locationId === null || target.id === connection.locationId) return same;
      return put({ pendingReconnect: { currentLocationId: connection.locationId, targetLocationId: target.id } });
    }
    case 'connection.disconnectRequested': {
      const phase = effectivePhase(connection);
      if (!canCommand(connection) || phase === 'disconnected' || phase === 'disconnecting') return same;
      return {
        slice: withConnection(connection, { intent: 'disconnecting', phaseKey: null, commandInFlight: true, variantEscalationUsed: true }),
        effects: [{ kind: 'ipc.stop' }],
      };
    }
    case 'service.statusChanged':
      return statusChanged(connection, a);
    case 'connection.commandFailed':
      return commandFailed(connection, a);
    case 'connection.actionRefused': {
      const refusal = Object.hasOwn(REFUSALS, a.reason) ? REFUSALS[a.reason] : undefined;
      if (!refusal) return same;
      const notice: NoticeRequest = { id: CONNECTION_NOTICE, tone: 'failure', titleKey: refusal.titleKey, messageKey: refusal.messageKey };
      return {
        slice: connection,
        effects: [
          { kind: 'journal.connectRefused', reason: a.reason },
          { kind: 'shell.perform', action: { type: 'shell.noticeRequested', notice } },
        ],
      };
    }
    case 'connection.killSwitchModeRequested':
      if (!KILL_SWITCH_MODES.has(a.mode)) return same;
      return { slice: connection, effects: [{ kind: 'ipc.setKillSwitch', mode: a.mode, allowLocalNetwork: a.allowLocalNetwork }] };
    case 'connection.disarmRequested':
      return { slice: connection, effects: [{ kind: 'ipc.setKillSwitch', mode: 'off' }] };
    case 'service.killSwitchChanged':
      if (connection.killSwitchMode === a.mode && connection.killSwitchEngaged === a.engaged) return same;
      return put({ killSwitchMode: a.mode, killSwitchEngaged: a.engaged });
    case 'connection.killSwitchFailed':
      return {
        slice: connection,
        effects: [{ kind: 'ipc.requestKillSwitch' }],
        shell: { notice: { id: 'killSwitch', tone: 'failure', titleKey: 'settings.killSwitch.changeFailed', safeCode: a.error.safeCode } },
      };
    case 'service.leaseChanged':
      return put({
        leaseHeld: a.held,
        grantedVariantId: a.grantedVariantId,
        grantedVariantRank: a.grantedVariantRank,
        grantedVariantLabel: a.grantedVariantLabel,
      });
    default:
      return same;
  }
};

const PLAIN_LABELS: Readonly<Record<ReturnType<typeof displayStatus>, string>> = {
  connected: 'home.protected',
  preparing: 'home.preparation',
  connecting: 'home.connecting',
  reconnecting: 'home.reconnecting',
  disconnecting: 'home.disconnecting',
  failed: 'home.unprotected',
  disconnected: 'home.unprotected',
  serviceUnreachable: 'home.status.serviceUnreachable',
  incompatible: 'home.serviceIncompatible',
};

/** The text key of the connection's status line, worded for the engine's connection mode. */
export function connectionStatusLabel(
  status: ReturnType<typeof displayStatus>,
  modeStatus: { readonly mode?: string; readonly activeMode?: string } | null,
  systemProxyFailed: boolean,
): string {
  const mode = modeStatus?.activeMode ?? modeStatus?.mode ?? null;
  const proxied = mode === 'system_proxy' || mode === 'local_proxy';
  if (status === 'connected') {
    if (mode === 'system_proxy' && systemProxyFailed) return 'systemProxy.notApplied';
    if (mode === null) return 'connectionMode.connected';
    if (proxied) return mode === 'system_proxy' ? 'connectionMode.systemConnected' : 'connectionMode.localConnected';
  } else if (proxied) {
    if (status === 'reconnecting') return 'connectionMode.proxyReconnecting';
    if (status === 'preparing' || status === 'connecting') return 'connectionMode.proxyConnecting';
  }
  return PLAIN_LABELS[status];
}
