import { CONTROL_LOOKS, type ControlPhase } from '../../design/components/connect';
import { allLocations, findLocation, type Location } from '../../store/records/location';
import { connectionStatusLabel, displayStatus } from '../../store/slices/connection';
import type { AppState } from '../../store/state';
import type { Action } from '../../store/types';

export type ConnectionPhase = ReturnType<typeof displayStatus>;
export type BlockReason = 'noServers' | 'maintenance' | 'unavailable';

export interface ConnectModel {
  readonly phase: ConnectionPhase;
  readonly controlPhase: ControlPhase;
  readonly location: Location | null;
  readonly blockReason: BlockReason | null;
  readonly blockText: string | null;
  readonly actionTitle: string;
  readonly statusTitle: string;
  readonly press: Action;
}

const BLOCK_TEXTS: Readonly<Record<BlockReason, string>> = {
  noServers: 'home.connectBlocked.noServers',
  maintenance: 'home.connectBlocked.maintenance',
  unavailable: 'home.connectBlocked.unavailable',
};

const ACTION_TITLES: Readonly<Record<ControlPhase, string>> = {
  connected: 'home.disconnect',
  reconnecting: 'home.disconnect',
  preparing: 'home.cancel',
  connecting: 'home.cancel',
  disconnecting: 'home.disconnecting',
  disconnected: 'home.connect',
  failed: 'home.connect',
};

export function controlPhaseOf(phase: ConnectionPhase): ControlPhase {
  return phase === 'serviceUnreachable' || phase === 'incompatible' ? 'failed' : phase;
}

export const selectedLocation = (state: AppState) =>
  findLocation(state.catalog.locations, state.ownServers.servers, state.catalog.selectedLocationId);

export const locationCount = (state: AppState) => allLocations(state.catalog.locations, state.ownServers.servers).length;

function blockReasonOf(state: AppState, controlPhase: ControlPhase, location: Location | null): BlockReason | null {
  if (controlPhase !== 'disconnected' && controlPhase !== 'failed') return null;
  if (locationCount(state) === 0) return 'noServers';
  if (location?.availability === 'maintenance') return 'maintenance';
  if (location?.availability === 'unavailable') return 'unavailable';
  return null;
}

function pressOf(phase: ConnectionPhase, controlPhase: ControlPhase, location: Location | null): Action {
  if (phase === 'serviceUnreachable' || phase === 'incompatible') {
    return { type: 'connection.actionRefused', reason: 'serviceLinkDown' };
  }
  if (CONTROL_LOOKS[controlPhase].action === 'disconnect' || CONTROL_LOOKS[controlPhase].action === 'cancel') {
    return { type: 'connection.disconnectRequested' };
  }
  if (location === null) return { type: 'connection.actionRefused', reason: 'noLocationChosen' };
  // Also while disconnecting or blocked: the connection reducer has the last word.
  return { type: 'connection.connectRequested', locationId: location.id };
}

/** What the connect control, the inspector's button and the summary card show, and what a press does. */
export function connectModel(state: AppState): ConnectModel {
  const phase = displayStatus(state.connection);
  const controlPhase = controlPhaseOf(phase);
  const location = selectedLocation(state);
  const blockReason = blockReasonOf(state, controlPhase, location);
  const mode = state.settings.connectionMode;
  return {
    phase,
    controlPhase,
    location,
    blockReason,
    blockText: blockReason ? BLOCK_TEXTS[blockReason] : null,
    actionTitle: ACTION_TITLES[controlPhase],
    statusTitle: connectionStatusLabel(phase, mode.status, mode.systemProxyFailed),
    press: pressOf(phase, controlPhase, location),
  };
}

const samePress = (a: Action, b: Action) =>
  Object.keys(a).length === Object.keys(b).length &&
  Object.entries(a).every(([key, value]) => (b as unknown as Record<string, unknown>)[key] === value);

const sameModel = (a: ConnectModel, b: ConnectModel) =>
  (Object.keys(b) as (keyof ConnectModel)[]).every((key) => (key === 'press' ? samePress(a.press, b.press) : a[key] === b[key]));

/** A `connectModel` selector for a view that renders again on every new object: it gives the last model back
 *  while nothing in it changed, so that the state's other changes (a traffic sample every second) leave the
 *  view alone. */
export function keptConnectModel(): (state: AppState) => ConnectModel {
  let last: ConnectModel | null = null;
  return (state) => {
    const next = connectModel(state);
    if (last !== null && sameModel(last, next)) return last;
    last = next;
    return next;
  };
}
