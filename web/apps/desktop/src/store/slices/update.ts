import { updatePhases } from '../../services/catalogue';
import type { Confirmation } from '../shell/notices';
import type { ShellPatch } from '../shell/patch';
import type { AppError } from '../app-error';
import { num, row, text } from '../records/values';
import type { CarriedAction } from '../actions';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS } from '../types';

export type UpdatePhase =
  'unknown' | 'upToDate' | 'checking' | 'checkFailed' | 'available' | 'downloading' | 'staged' | 'applying' | 'failed';

export interface UpdateSlice {
  readonly statusRevision: number;
  readonly phase: UpdatePhase | string;
  readonly version: string | null;
  readonly percent: number | null;
  readonly mandatory: boolean;
  readonly storeUrl: string | null;
  readonly selfApplyRefused: boolean;
  readonly safeErrorCode: string | null;
  readonly postponedVersion: string | null;
  readonly applyWhenStaged: boolean;
  readonly serviceApplyPending: boolean;
  readonly manualCheck: 'idle' | 'checking' | 'upToDate' | 'available' | 'failed';
}

export const initialUpdate: UpdateSlice = {
  statusRevision: 0,
  phase: 'unknown',
  version: null,
  percent: null,
  mandatory: false,
  storeUrl: null,
  selfApplyRefused: false,
  safeErrorCode: null,
  postponedVersion: null,
  applyWhenStaged: false,
  serviceApplyPending: false,
  manualCheck: 'idle',
};

export type UpdateStatus = {
  readonly phase: UpdatePhase;
  readonly version: string | null;
  readonly percent: number | null;
  readonly mandatory: boolean;
  readonly safeErrorCode: string | null;
  readonly serviceVersion: string | null;
};

export type UpdateAction =
  | { readonly type: 'update.manualCheckRequested' }
  | { readonly type: 'update.offerRequested' }
  | ({ readonly type: 'update.statusChanged' } & UpdateStatus)
  | { readonly type: 'update.checkFailed'; readonly error: AppError }
  | { readonly type: 'update.applyFailed'; readonly error: AppError }
  | { readonly type: 'update.installed'; readonly version: string }
  | { readonly type: 'update.postponed' }
  | { readonly type: 'update.applyRequested' }
  | { readonly type: 'update.applyConfirmed' }
  | { readonly type: 'update.downloadRequested' };

export type UpdateEffect = { readonly kind: 'ipc.checkUpdate' } | { readonly kind: 'ipc.applyUpdate' };

export const LATEST_CHECK_FAILED = 'update_latest_check_failed';
export const ROLLED_BACK = 'update_install_rolled_back';
const CHECK_FAILED = 'update_check_failed';
const CHECK_REASONS: ReadonlySet<string> = new Set(['repo_source', 'repo_cache', 'repo_refresh', 'repo_candidate']);

const PHASE_OF: Readonly<Record<string, UpdatePhase>> = {
  idle: 'upToDate',
  checking: 'checking',
  available: 'available',
  downloading: 'downloading',
  staged: 'staged',
  applying: 'applying',
  failed: 'failed',
};

/** The status for the engine's update record (an answer or the "update" event). */
export function updateStatus(value: unknown): UpdateStatus {
  const record = row(value);
  const current = text(record.currentVersion);
  const available = text(record.availableVersion);
  const enginePhase = text(record.phase);
  const error = row(record.error);
  const code = text(error.code);
  const message = text(error.message);
  if (
    available !== null &&
    available === current &&
    (enginePhase === 'available' || enginePhase === 'staged' || enginePhase === 'downloading')
  ) {
    return { phase: 'upToDate', version: null, percent: null, mandatory: false, safeErrorCode: null, serviceVersion: current };
  }
  const checkFailed = code === 'E_UNAVAILABLE' && message === CHECK_FAILED;
  const phase: UpdatePhase =
    checkFailed && enginePhase === 'idle' ? 'checkFailed' : updatePhases.has(enginePhase) ? PHASE_OF[enginePhase]! : 'unknown';
  let safeErrorCode: string | null = code;
  if (code === 'E_UNAVAILABLE' && (message === LATEST_CHECK_FAILED || message === ROLLED_BACK)) safeErrorCode = message;
  else if (checkFailed) {
    const reason = text(error.reason);
    safeErrorCode = reason !== null && CHECK_REASONS.has(reason) ? reason : code;
  }
  // Shown as a percentage beside the bar: a figure outside 0 to 100 is no progress.
  const progress = num(record.progressPercent);
  const percent = progress !== null && progress >= 0 && progress <= 100 ? progress : null;
  return { phase, version: available, percent, mandatory: false, safeErrorCode, serviceVersion: current };
}

const AVAILABLE_PHASES = new Set(['available', 'downloading', 'staged', 'applying']);
const BEFORE_OFFER = new Set(['unknown', 'upToDate', 'checking', 'checkFailed']);

export const updateAvailable = (update: UpdateSlice) => AVAILABLE_PHASES.has(update.phase);
export const applyInProgress = (update: UpdateSlice) => update.applyWhenStaged || update.serviceApplyPending || update.phase === 'applying';
export const offerVisible = (update: UpdateSlice) =>
  applyInProgress(update) || (updateAvailable(update) && (update.mandatory || update.postponedVersion !== update.version));
export const canApplyUpdate = (update: UpdateSlice) =>
  update.safeErrorCode !== ROLLED_BACK && ['available', 'downloading', 'staged', 'failed'].includes(update.phase);
export const updateNoticeVersion = (update: UpdateSlice) => (updateAvailable(update) ? update.version : null);

const CONFIRM_APPLY: Confirmation = {
  titleKey: 'update.confirm.title',
  messageKey: 'update.confirm.message',
  confirmKey: 'update.action.apply',
  destructive: true,
  confirm: { type: 'update.applyConfirmed' },
};

type Result = SliceResult<UpdateSlice>;

function apply(u: UpdateSlice): Result {
  if (!canApplyUpdate(u)) return { slice: u, effects: NO_EFFECTS };
  if (u.phase === 'available' || u.phase === 'downloading') {
    return {
      slice: { ...u, applyWhenStaged: true, serviceApplyPending: false, safeErrorCode: null, postponedVersion: null },
      effects: [{ kind: 'ipc.checkUpdate' }],
    };
  }
  return {
    slice: {
      ...u,
      phase: 'applying',
      percent: null,
      safeErrorCode: null,
      postponedVersion: null,
      applyWhenStaged: false,
      serviceApplyPending: true,
    },
    effects: [{ kind: 'ipc.applyUpdate' }],
  };
}

const latestUnknown = (u: UpdateSlice, phase: UpdatePhase, version: string | null, mandatory: boolean): UpdateSlice => ({
  ...u,
  phase,
  version: version ?? u.version,
  percent: null,
  safeErrorCode: LATEST_CHECK_FAILED,
  applyWhenStaged: false,
  serviceApplyPending: false,
  mandatory: u.mandatory || mandatory,
});

const installedNotice = { id: 'update.installed', tone: 'success', titleKey: 'update.installed' } as const;

/** Applies one status to the slice, with the notices and the apply that staging triggers. */
function applyStatus(u: UpdateSlice, s: UpdateStatus): Result {
  if (s.phase === 'failed' && s.safeErrorCode === ROLLED_BACK) {
    const repeated = u.safeErrorCode === ROLLED_BACK && u.phase === 'failed' && u.version === (s.version ?? u.version);
    const shell: ShellPatch = repeated
      ? { clearNotice: 'update.installed' }
      : { clearNotice: 'update.installed', notice: { id: 'update.rolledBack', tone: 'warning', titleKey: 'update.rolledBack' } };
    const update: UpdateSlice = {
      ...u,
      phase: 'failed',
      version: s.version ?? u.version,
      percent: null,
      safeErrorCode: ROLLED_BACK,
      mandatory: u.mandatory || s.mandatory,
      selfApplyRefused: false,
      applyWhenStaged: false,
      serviceApplyPending: false,
    };
    return { slice: update, effects: NO_EFFECTS, shell };
  }
  if (
    u.phase === 'applying' &&
    (s.phase === 'upToDate' || s.phase === 'checkFailed') &&
    s.serviceVersion !== null &&
    s.serviceVersion === u.version
  ) {
    const installed: UpdateSlice = {
      ...u,
      phase: 'upToDate',
      percent: null,
      mandatory: false,
      selfApplyRefused: false,
      safeErrorCode: null,
      applyWhenStaged: false,
      serviceApplyPending: false,
    };
    // The installed slice takes the status's plain branch, which asks nothing of the shell.
    return { ...applyStatus(installed, s), shell: { notice: installedNotice } };
  }
  if (s.safeErrorCode === LATEST_CHECK_FAILED) {
    const phase = s.phase === 'upToDate' || s.phase === 'available' ? 'available' : 'staged';
    return { slice: latestUnknown(u, phase, s.version, s.mandatory), effects: NO_EFFECTS };
  }
  if (u.phase === 'applying' && (s.phase === 'upToDate' || s.phase === 'staged')) return { slice: u, effects: NO_EFFECTS };
  if (u.applyWhenStaged) {
    if (s.phase === 'staged') {
      return apply({ ...u, phase: 'staged', version: s.version ?? u.version, percent: s.percent, applyWhenStaged: false });
    }
    if (s.phase === 'failed' || s.phase === 'upToDate' || s.phase === 'checkFailed' || s.phase === 'unknown') {
      return applyStatus({ ...u, applyWhenStaged: false }, s);
    }
  }
  const newlyStaged = s.phase === 'staged' && u.phase !== 'staged';
  const pendingSurvives = s.phase === 'available' || s.phase === 'downloading' || s.phase === 'staged';
  const update: UpdateSlice = {
    ...u,
    phase: s.phase,
    version: s.version ?? u.version,
    percent: s.percent,
    mandatory: u.mandatory || s.mandatory,
    selfApplyRefused: u.selfApplyRefused || s.phase === 'failed',
    safeErrorCode: s.safeErrorCode,
    serviceApplyPending: u.serviceApplyPending && pendingSurvives,
  };
  const notify = newlyStaged && !update.serviceApplyPending;
  return {
    slice: update,
    effects: notify ? [{ kind: 'tray.notifyUpdateReady', version: update.version }] : NO_EFFECTS,
  };
}

function manualOutcome(check: UpdateSlice['manualCheck'], s: UpdateStatus): UpdateSlice['manualCheck'] {
  if (check !== 'checking' || s.phase === 'checking') return check;
  if (s.safeErrorCode !== null) return 'failed';
  if (s.phase === 'upToDate') return 'upToDate';
  if (s.phase === 'available' || s.phase === 'downloading' || s.phase === 'staged') return 'available';
  if (s.phase === 'applying') return 'idle';
  return 'failed';
}

/** What the bootstrap answer says of updates: where to download one, and whether one is required. */
function bootstrapped(u: UpdateSlice, a: Extract<CarriedAction, { type: 'bootstrap.loaded' }>): UpdateSlice {
  let update = u;
  if (a.storeUrl) update = { ...update, storeUrl: a.storeUrl };
  if (a.updateRequired) {
    update = {
      ...update,
      mandatory: true,
      version: a.requiredVersion ?? update.version,
      phase: BEFORE_OFFER.has(update.phase) ? 'available' : update.phase,
    };
  }
  return update;
}

export const updateStep: SliceStep<UpdateSlice> = (u, a) => {
  const same: Result = { slice: u, effects: NO_EFFECTS };
  switch (a.type) {
    case 'bootstrap.loaded':
      return { slice: bootstrapped(u, a), effects: NO_EFFECTS };
    case 'update.manualCheckRequested':
      if (u.manualCheck === 'checking' || applyInProgress(u)) return same;
      return { slice: { ...u, manualCheck: 'checking' }, effects: [{ kind: 'ipc.checkUpdate' }] };
    case 'update.offerRequested':
      return u.postponedVersion === null ? same : { slice: { ...u, postponedVersion: null }, effects: NO_EFFECTS };
    case 'update.postponed':
      if (u.mandatory || applyInProgress(u)) return same;
      return { slice: { ...u, postponedVersion: u.version }, effects: NO_EFFECTS };
    case 'update.statusChanged': {
      const manualCheck = manualOutcome(u.manualCheck, a);
      const next: UpdateSlice = {
        ...u,
        manualCheck,
        statusRevision: u.statusRevision + 1,
        postponedVersion: manualCheck === 'available' && u.manualCheck === 'checking' ? null : u.postponedVersion,
      };
      return applyStatus(next, a);
    }
    case 'update.checkFailed': {
      const code = a.error.safeCode;
      const before = BEFORE_OFFER.has(u.phase);
      return {
        slice: {
          ...u,
          manualCheck: u.manualCheck === 'checking' ? 'failed' : u.manualCheck,
          applyWhenStaged: u.applyWhenStaged && code === 'E_BUSY',
          ...(before ? { phase: 'checkFailed', safeErrorCode: code, percent: null } : {}),
        },
        effects: NO_EFFECTS,
      };
    }
    case 'update.installed':
      return { slice: u, effects: NO_EFFECTS, shell: { notice: installedNotice } };
    case 'update.applyRequested':
      if (a.tunnelConnected) return { slice: u, effects: NO_EFFECTS, shell: { confirmation: CONFIRM_APPLY } };
      return apply(u);
    case 'update.applyConfirmed':
      return apply(u);
    case 'connection.commandFailed':
      if (a.error?.safeCode !== 'E_UPDATE_REQUIRED' || u.mandatory) return same;
      return { slice: { ...u, mandatory: true }, effects: NO_EFFECTS };
    case 'update.downloadRequested':
      return u.storeUrl ? { slice: u, effects: [{ kind: 'tray.openDownloadPage', url: u.storeUrl }] } : same;
    case 'update.applyFailed': {
      const code = a.error.safeCode;
      if (code === LATEST_CHECK_FAILED) return { slice: latestUnknown(u, 'staged', null, false), effects: NO_EFFECTS };
      if (code === 'E_BUSY') {
        return {
          slice: { ...u, phase: 'available', applyWhenStaged: true, serviceApplyPending: false, safeErrorCode: null },
          effects: NO_EFFECTS,
        };
      }
      return {
        slice: { ...u, phase: 'failed', selfApplyRefused: true, safeErrorCode: code, serviceApplyPending: false },
        effects: code === 'E_UNAVAILABLE' && u.storeUrl ? [{ kind: 'tray.openDownloadPage', url: u.storeUrl }] : NO_EFFECTS,
      };
    }
    default:
      return same;
  }
};
