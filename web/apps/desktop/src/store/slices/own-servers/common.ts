// The steps that several of the own-server slice's actions share.
import type { AppError } from '../../app-error';
import type { OwnServer } from '../../records/own-server';
import type { Confirmation } from '../../shell/notices';
import type { ShellPatch, Severity } from '../../shell/patch';
import type { SliceResult } from '../../steps';
import { NO_EFFECTS, type Action, type Effect } from '../../types';
import { findServer, isShareable, serversDiffer } from './derived';
import type { FailureKind, OwnServersSlice, Wizard } from './model';

export type Result = SliceResult<OwnServersSlice>;
/** A sub-step's answer: a result, or null when the action is none of its family. */
export type Step = (slice: OwnServersSlice, action: Action) => Result | null;

export const same = (slice: OwnServersSlice): Result => ({ slice, effects: NO_EFFECTS });
export const done = (slice: OwnServersSlice, effects: readonly Effect[] = NO_EFFECTS, shell?: ShellPatch): Result =>
  shell ? { slice, effects, shell } : { slice, effects };

const NEEDS_ACCESS: AppError = Object.freeze({
  messageKey: 'serverDeploy.erase.passwordRequired',
  safeCode: 'E_CREDENTIAL_REQUIRED',
  retryable: false,
});

const snackbar = (messageKey: string, safeCode: string | null, severity: Severity): ShellPatch => ({
  snackbar: { messageKey, safeCode, severity },
});

export const withoutBusy = (busy: readonly string[], id: string | null) =>
  id !== null && busy.includes(id) ? busy.filter((b) => b !== id) : busy;
export const withBusy = (busy: readonly string[], id: string) => (busy.includes(id) ? busy : [...busy, id]);

export const clearFailure = (slice: OwnServersSlice, serverId: string | null): OwnServersSlice =>
  slice.actionFailure && slice.actionFailure.serverId === serverId ? { ...slice, actionFailure: null } : slice;

export const confirm = (titleKey: string, messageKey: string, confirmKey: string, destructive: boolean, action: Action): ShellPatch => ({
  confirmation: { titleKey, messageKey, confirmKey, destructive, confirm: action } satisfies Confirmation,
});

export const CLOSE_CONFIRMATION: ShellPatch = { confirmation: null };

export const patchWizard = (slice: OwnServersSlice, patch: Partial<Wizard>): OwnServersSlice => ({
  ...slice,
  wizard: { ...slice.wizard, ...patch },
});

export const selectionReset = {
  detail: null,
  grants: [],
  grantsError: null,
  document: null,
  openGrantId: null,
  issuedGrantId: null,
  revocation: null,
  pendingRevokeGrantId: null,
  detailError: null,
} as const;

export function select(slice: OwnServersSlice, serverId: string): Result {
  const server = findServer(slice, serverId);
  if (!server) return same(slice);
  const shareable = isShareable(server);
  const effects: Effect[] = [{ kind: 'ownServer.loadDetail', serverId }];
  if (shareable) effects.push({ kind: 'ownServer.loadGrants', serverId });
  return done({ ...slice, ...selectionReset, selectedId: serverId, detailLoading: true, grantsLoading: shareable }, effects);
}

export function replaceList(slice: OwnServersSlice, servers: readonly OwnServer[], keepBusy: boolean): OwnServersSlice {
  let next: OwnServersSlice = {
    ...slice,
    phase: { kind: 'content' },
    supported: true,
    servers: serversDiffer(slice.servers, servers) ? servers : slice.servers,
    busy: keepBusy ? slice.busy : [],
  };
  if (next.selectedId !== null && !findServer(next, next.selectedId)) {
    next = { ...next, ...selectionReset, selectedId: null, detailLoading: false, grantsLoading: false, shareOpen: false };
  } else if (next.servers !== slice.servers && next.detail) {
    const listed = findServer(next, next.detail.server.id);
    if (listed) next = { ...next, detail: { ...next.detail, server: listed } };
  }
  return next;
}

export const replaceServer = (slice: OwnServersSlice, server: OwnServer, addWhenMissing: boolean): OwnServersSlice => {
  const known = slice.servers.some((candidate) => candidate.id === server.id);
  const servers = known
    ? slice.servers.map((candidate) => (candidate.id === server.id ? server : candidate))
    : addWhenMissing
      ? [...slice.servers, server]
      : slice.servers;
  const detail = slice.detail && slice.detail.server.id === server.id ? { ...slice.detail, server } : slice.detail;
  return { ...slice, servers, detail };
};

/** The inline failure while the own-server settings are shown, else a snackbar. */
export function reportFailure(
  slice: OwnServersSlice,
  inline: (slice: OwnServersSlice) => OwnServersSlice,
  messageKey: string,
  error: AppError,
  severity: Severity = 'error',
  safeCode: string | null = error.safeCode,
): Result {
  if (slice.screenShown) return done(inline(slice));
  return done(slice, NO_EFFECTS, snackbar(messageKey, safeCode, severity));
}

export function rejectDeployment(slice: OwnServersSlice, error: AppError): OwnServersSlice {
  return patchWizard(slice, {
    step: 'outcome',
    busy: false,
    failure: error,
    hostKey: null,
    hostKeyTrusted: error.safeCode === 'E_HOST_KEY_CHANGED' ? '' : slice.wizard.hostKeyTrusted,
  });
}

export function actionFailed(slice: OwnServersSlice, serverId: string | null, kind: FailureKind, error: AppError): Result {
  let next: OwnServersSlice = { ...slice, busy: withoutBusy(slice.busy, serverId) };
  if (kind === 'access' && serverId !== null) next = { ...next, accessSaving: withoutBusy(next.accessSaving, serverId) };
  if (kind === 'grants') {
    next = { ...next, grantsLoading: false };
    if (next.openGrantId !== null && next.document?.grantId !== next.openGrantId) next = { ...next, openGrantId: null };
  }
  const wizard = next.wizard;
  if (kind === 'erase' && serverId !== null && wizard.step === 'deploying' && wizard.redeployServerId === serverId) {
    return done(rejectDeployment({ ...next, reinstallServerId: null }, error));
  }
  if (kind === 'grants' && next.revocation && next.revocation.serverId === serverId && next.revocation.outcome === 'running') {
    return done({ ...next, revocation: { ...next.revocation, outcome: 'failed', error } });
  }
  return reportFailure(next, (s) => ({ ...s, actionFailure: { serverId, kind, error } }), 'ownServers.actionFailed', error);
}

export const needsAccessFailure = (slice: OwnServersSlice, serverId: string) => actionFailed(slice, serverId, 'access', NEEDS_ACCESS);
