import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import type { AppState } from '../state';
import type { SliceStep } from '../steps';
import { NO_EFFECTS } from '../types';
import { bool, nonEmpty, parseDate, row, text } from '../records/values';

export interface Maintenance {
  readonly code: 'maintenance';
  readonly message: string | null;
  readonly untilUnixMs: number | null;
}

export interface BootstrapSlice {
  readonly requestRevision: number;
  readonly phase: Phase;
  readonly maintenance: Maintenance | null;
  readonly minimumVersion: string | null;
  readonly completed: boolean;
  readonly variantsSupported: boolean;
  readonly lastError: AppError | null;
}

export const initialBootstrap: BootstrapSlice = {
  requestRevision: 0,
  phase: LOADING,
  maintenance: null,
  minimumVersion: null,
  completed: false,
  variantsSupported: false,
  lastError: null,
};

export type BootstrapLoaded = {
  readonly type: 'bootstrap.loaded';
  readonly maintenance: Maintenance | null;
  readonly minimumVersion: string | null;
  readonly updateRequired: boolean;
  readonly requiredVersion: string | null;
  readonly storeUrl: string | null;
  readonly variantsSupported: boolean;
};

export type BootstrapAction =
  | { readonly type: 'bootstrap.started' }
  | { readonly type: 'bootstrap.retryRequested' }
  | BootstrapLoaded
  | { readonly type: 'bootstrap.failed'; readonly error: AppError };

export type BootstrapEffect = { readonly kind: 'api.bootstrap' };

/** What an engine that does not know "bootstrap" stands for: nothing in the way. */
export const DEFAULT_BOOTSTRAP: BootstrapLoaded = {
  type: 'bootstrap.loaded',
  maintenance: null,
  minimumVersion: null,
  updateRequired: false,
  requiredVersion: null,
  storeUrl: null,
  variantsSupported: false,
};

/** The action for the engine's answer to "bootstrap". */
export function bootstrapLoaded(answer: unknown): BootstrapLoaded {
  const record = row(row(answer).bootstrap);
  const maintenanceRecord = row(record.maintenance);
  const maintenance: Maintenance | null =
    maintenanceRecord.active === true
      ? { code: 'maintenance', message: text(maintenanceRecord.message), untilUnixMs: parseDate(maintenanceRecord.endsAt) }
      : null;
  const minimumVersion = text(record.minimumSupportedVersion);
  const updateRequired = record.update === 'required';
  return {
    type: 'bootstrap.loaded',
    maintenance,
    minimumVersion,
    updateRequired,
    requiredVersion: updateRequired ? (nonEmpty(record.latestVersion) ?? minimumVersion) : null,
    storeUrl: text(record.storeUrl),
    variantsSupported: bool(row(record.features)['connection.variants']),
  };
}

function loaded(bootstrap: BootstrapSlice, action: BootstrapLoaded): BootstrapSlice {
  return {
    ...bootstrap,
    maintenance: action.maintenance,
    minimumVersion: action.minimumVersion,
    variantsSupported: action.variantsSupported,
    completed: true,
    lastError: null,
    phase: action.maintenance ? { kind: 'maintenance', info: action.maintenance } : { kind: 'content' },
  };
}

export const bootstrapStep: SliceStep<BootstrapSlice> = (bootstrap, a) => {
  switch (a.type) {
    case 'bootstrap.started':
    case 'bootstrap.retryRequested':
      return {
        slice: { ...bootstrap, requestRevision: bootstrap.requestRevision + 1, phase: LOADING, lastError: null },
        effects: [{ kind: 'api.bootstrap' }],
      };
    case 'bootstrap.loaded': {
      const open = !a.maintenance && !a.updateRequired;
      return { slice: loaded(bootstrap, a), effects: open ? [{ kind: 'auth.restoreSession' }] : NO_EFFECTS };
    }
    case 'bootstrap.failed':
      return {
        slice: { ...bootstrap, phase: { kind: 'error', failure: a.error }, completed: false, lastError: a.error },
        effects: NO_EFFECTS,
      };
    default:
      return { slice: bootstrap, effects: NO_EFFECTS };
  }
};

/** The phase that gates the whole interface: a mandatory update while not connected, else maintenance. */
export function gatePhase(state: AppState): Phase | null {
  const connected = state.connection.link === 'ready' && state.connection.reported === 'connected';
  if (state.update.mandatory && !connected) {
    return { kind: 'mandatoryUpdate', info: { version: state.update.version ?? '', mandatory: true } };
  }
  if (state.bootstrap.maintenance) return { kind: 'maintenance', info: state.bootstrap.maintenance };
  return null;
}

const TRANSIENT_CODES: ReadonlySet<string> = new Set(['E_UNAVAILABLE', 'E_BUSY', 'E_OVERLOADED']);
const TRANSIENT_KEYS: ReadonlySet<string> = new Set([
  'common.error.serviceUnreachable',
  'common.error.serviceUntrusted',
  'common.error.network',
]);

/** Whether the retry watcher may try the bootstrap again by itself. */
export function bootstrapRetryable(state: AppState): boolean {
  const { bootstrap } = state;
  const error = bootstrap.lastError;
  if (state.connection.link !== 'ready' || bootstrap.completed || bootstrap.phase.kind !== 'error' || !error) return false;
  if (!error.retryable) return false;
  return TRANSIENT_KEYS.has(error.messageKey) || (error.safeCode !== null && TRANSIENT_CODES.has(error.safeCode));
}
