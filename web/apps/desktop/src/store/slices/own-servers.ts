import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import {
  DEFAULT_TUNING,
  familyDefaults,
  isFinished,
  mapServers,
  needsAccess,
  protocolPlan,
  tuningErrors,
  type CoverDnsAnswer,
  type DeploymentPlan,
  type OwnServer,
  type OwnServerDetail,
  type OwnServerDocument,
  type OwnServerGrant,
  type OwnServerJournalEntry,
  type OwnServerRun,
  type OwnServerTrafficReport,
  type OwnServerTranscript,
  type ProbeCheck,
  type ProbeResult,
  type TrafficPeer,
  type Tuning,
} from '../records/own-server';
import type { Confirmation } from '../shell/notices';
import type { ShellPatch, Severity } from '../shell/patch';
import { routeName } from '../shell/routes';
import type { SliceContext, SliceResult } from '../steps';
import { NO_EFFECTS, type Action, type Effect } from '../types';
import { GENERIC_ERROR, safeCodeError } from '../app-error';

export type WizardStep = 'closed' | 'access' | 'choosePlan' | 'confirmHostKey' | 'deploying' | 'outcome';
export type FailureKind = 'run' | 'erase' | 'forget' | 'rename' | 'access' | 'connect' | 'installer' | 'grants';

export interface ProbeState extends Omit<ProbeResult, 'code'> {
  readonly running: boolean;
  readonly code: string | null;
  readonly failure: AppError | null;
}

export interface CoverDnsState extends CoverDnsAnswer {
  readonly running: boolean;
  readonly failure: AppError | null;
}

export interface Wizard {
  readonly step: WizardStep;
  readonly probe: ProbeState | null;
  readonly hostKeyTrusted: string;
  readonly hostKeyDeclined: boolean;
  readonly address: string;
  readonly sshUser: string;
  readonly sshPort: string;
  readonly name: string;
  readonly busy: boolean;
  readonly failure: AppError | null;
  readonly protocolId: string;
  readonly transportId: string;
  readonly coverKind: 'automatic' | 'borrowed' | 'own' | string;
  readonly coverSite: string;
  readonly coverDomain: string;
  readonly coverLegend: string;
  readonly fingerprint: string;
  readonly tuning: Tuning;
  readonly hostKey: { readonly serverId: string; readonly fingerprint: string; readonly algorithm: string | null } | null;
  readonly coverDns: CoverDnsState | null;
  readonly serverId: string | null;
  readonly redeployServerId: string | null;
}

export interface TrafficEntry {
  readonly serverId: string;
  readonly requestId: number;
  readonly loading: boolean;
  readonly supported: boolean;
  readonly retainedDays: number;
  readonly readAt: string;
  readonly stale: boolean;
  readonly peers: readonly TrafficPeer[];
  readonly failure: AppError | null;
  readonly installer: 'current' | 'outdated' | null;
  readonly installerUpdating: boolean;
}

export interface ImportForm {
  readonly document: string;
  readonly name: string;
  readonly busy: boolean;
  readonly failure: AppError | null;
}

export type RevocationStep = 'connecting' | 'removing' | 'checking' | 'saving';

export interface Revocation {
  readonly serverId: string;
  readonly grantId: string;
  readonly grantName: string;
  readonly position: number;
  readonly step: RevocationStep;
  readonly outcome: 'running' | 'done' | 'failed';
  readonly alreadyGone: boolean;
  readonly error: AppError | null;
  readonly startedAtMs: number | null;
}

export interface ActionFailure {
  readonly serverId: string | null;
  readonly kind: FailureKind;
  readonly error: AppError;
}

export interface OwnServersSlice {
  readonly phase: Phase;
  readonly supported: boolean;
  readonly servers: readonly OwnServer[];
  readonly selectedId: string | null;
  readonly detail: OwnServerDetail | null;
  readonly detailLoading: boolean;
  readonly deployment: OwnServerRun | null;
  readonly grants: readonly OwnServerGrant[];
  readonly grantsLoading: boolean;
  readonly grantsError: AppError | null;
  readonly document: OwnServerDocument | null;
  readonly openGrantId: string | null;
  readonly issuedGrantId: string | null;
  readonly traffic: readonly TrafficEntry[];
  readonly wizard: Wizard;
  readonly import: ImportForm | null;
  readonly busy: readonly string[];
  readonly pendingRevokeGrantId: string | null;
  readonly revocation: Revocation | null;
  readonly reinstallServerId: string | null;
  readonly shareOpen: boolean;
  readonly journal: readonly OwnServerJournalEntry[];
  readonly journalLoading: boolean;
  readonly journalError: AppError | null;
  readonly journalSupported: boolean;
  readonly probeSupported: boolean;
  readonly coverDnsSupported: boolean;
  readonly transcriptServerId: string | null;
  readonly transcript: OwnServerTranscript | null;
  readonly transcriptLoading: boolean;
  readonly transcriptFailure: AppError | null;
  readonly actionFailure: ActionFailure | null;
  readonly detailError: AppError | null;
}

export const closedWizard: Wizard = {
  step: 'closed',
  probe: null,
  hostKeyTrusted: '',
  hostKeyDeclined: false,
  address: '',
  sshUser: 'root',
  sshPort: '',
  name: '',
  busy: false,
  failure: null,
  protocolId: '',
  transportId: '',
  coverKind: 'automatic',
  coverSite: '',
  coverDomain: '',
  coverLegend: '',
  fingerprint: '',
  tuning: DEFAULT_TUNING,
  hostKey: null,
  coverDns: null,
  serverId: null,
  redeployServerId: null,
};

export const initialOwnServers: OwnServersSlice = {
  phase: LOADING,
  supported: true,
  servers: [],
  selectedId: null,
  detail: null,
  detailLoading: false,
  deployment: null,
  grants: [],
  grantsLoading: false,
  grantsError: null,
  document: null,
  openGrantId: null,
  issuedGrantId: null,
  traffic: [],
  wizard: closedWizard,
  import: null,
  busy: [],
  pendingRevokeGrantId: null,
  revocation: null,
  reinstallServerId: null,
  shareOpen: false,
  journal: [],
  journalLoading: false,
  journalError: null,
  journalSupported: true,
  probeSupported: true,
  coverDnsSupported: true,
  transcriptServerId: null,
  transcript: null,
  transcriptLoading: false,
  transcriptFailure: null,
  actionFailure: null,
  detailError: null,
};

export const unavailableOwnServers: OwnServersSlice = {
  ...initialOwnServers,
  supported: false,
  phase: { kind: 'empty', reason: 'ownServers.unavailable' },
};

type Id = { readonly serverId: string };
type Err = { readonly error: AppError };

export type OwnServersAction =
  | { readonly type: 'ownServers.refreshRequested' | 'ownServers.unavailable' | 'ownServers.selectionCleared' }
  | { readonly type: 'ownServers.loaded' | 'ownServers.listChanged'; readonly servers: readonly unknown[] }
  | ({ readonly type: 'ownServers.forgotten' } & Id)
  | ({ readonly type: 'ownServers.loadFailed' } & Err)
  | ({ readonly type: 'ownServers.selected' } & Id)
  | { readonly type: 'ownServers.detailLoaded'; readonly detail: OwnServerDetail; readonly deployment: OwnServerRun | null }
  | ({ readonly type: 'ownServers.detailFailed' } & Id & Err)
  | { readonly type: 'ownServers.deploymentChanged'; readonly deployment: OwnServerRun | null }
  | { readonly type: 'ownServers.wizardOpened' | 'ownServers.wizardClosed' }
  | { readonly type: 'ownServers.wizardStepChanged'; readonly step: WizardStep }
  | { readonly type: 'ownServers.addressChanged' | 'ownServers.sshPortChanged'; readonly value: string }
  | { readonly type: 'ownServers.sshUserChanged'; readonly sshUser: string }
  | { readonly type: 'ownServers.nameChanged'; readonly name: string }
  | { readonly type: 'ownServers.protocolChanged'; readonly protocolId: string }
  | { readonly type: 'ownServers.tuningChanged'; readonly tuning: Partial<Tuning> }
  | { readonly type: 'ownServers.transportChanged'; readonly transportId: string }
  | { readonly type: 'ownServers.coverSiteChanged'; readonly coverSite: string }
  | { readonly type: 'ownServers.coverLegendChanged'; readonly coverLegend: string }
  | { readonly type: 'ownServers.fingerprintChanged'; readonly fingerprint: string }
  | { readonly type: 'ownServers.coverKindChanged'; readonly coverKind: string }
  | { readonly type: 'ownServers.coverDomainChanged'; readonly coverDomain: string }
  | { readonly type: 'ownServers.coverDnsRequested' | 'ownServers.coverDnsUnavailable' }
  | ({ readonly type: 'ownServers.coverDnsAnswered' } & CoverDnsAnswer)
  | ({ readonly type: 'ownServers.coverDnsFailed' } & Err)
  | { readonly type: 'ownServers.probeRequested' | 'ownServers.probeHostKeyDeclined' | 'ownServers.probeUnavailable' }
  | { readonly type: 'ownServers.probed'; readonly result: ProbeResult }
  | ({ readonly type: 'ownServers.probeFailed' } & Err)
  | { readonly type: 'ownServers.probeHostKeyTrusted'; readonly fingerprint: string }
  | { readonly type: 'ownServers.deployRequested'; readonly target: DeploymentPlan }
  | { readonly type: 'ownServers.deployAccepted'; readonly deployment: OwnServerRun | null }
  | ({ readonly type: 'ownServers.deployRejected' } & Err)
  | {
      readonly type: 'ownServers.hostKeyQuestioned';
      readonly serverId: string | null;
      readonly fingerprint: string | null;
      readonly algorithm: string | null;
    }
  | { readonly type: 'ownServers.hostKeyAccepted' | 'ownServers.hostKeyRejected' }
  | ({ readonly type: 'ownServers.cancelRequested' } & Id)
  | ({ readonly type: 'ownServers.eraseRequested' | 'ownServers.eraseConfirmed'; readonly keepPackages: boolean } & Id)
  | ({ readonly type: 'ownServers.reinstallOpened' } & Id)
  | { readonly type: 'ownServers.reinstallRequested' }
  | ({ readonly type: 'ownServers.reinstallConfirmed' } & Id)
  | { readonly type: 'ownServers.shareOpened' | 'ownServers.shareClosed' }
  | ({ readonly type: 'ownServers.forgetRequested' | 'ownServers.forgetConfirmed' } & Id)
  | ({ readonly type: 'ownServers.renameSubmitted'; readonly name: string } & Id)
  | { readonly type: 'ownServers.renamed' | 'ownServers.accessChanged'; readonly server: OwnServer }
  | ({ readonly type: 'ownServers.accessForgetRequested' } & Id)
  | { readonly type: 'ownServers.actionFailed'; readonly serverId: string | null; readonly kind: FailureKind; readonly error: AppError }
  | { readonly type: 'ownServers.actionFailureDismissed' }
  | ({ readonly type: 'ownServers.grantsLoaded'; readonly grants: readonly OwnServerGrant[] } & Id)
  | ({ readonly type: 'ownServers.grantsFailed' } & Id & Err)
  | ({ readonly type: 'ownServers.grantIssueRequested'; readonly name: string; readonly variantId: string | null } & Id)
  | ({ readonly type: 'ownServers.grantIssued'; readonly grant: OwnServerGrant } & Id)
  | ({ readonly type: 'ownServers.grantRevokeRequested' | 'ownServers.grantRevokeConfirmed'; readonly grantId: string } & Id)
  | ({ readonly type: 'ownServers.grantRevoked'; readonly grantId: string; readonly grants: readonly OwnServerGrant[] } & Id)
  | {
      readonly type: 'ownServers.grantRevocationChanged';
      readonly serverId: string | null;
      readonly grantId: string | null;
      readonly phase: string | null;
      readonly startedAtMs: number | null;
      readonly code: string | null;
      readonly alreadyGone: boolean;
    }
  | { readonly type: 'ownServers.grantRevocationDismissed' }
  | ({ readonly type: 'ownServers.grantRenameSubmitted'; readonly grantId: string; readonly name: string } & Id)
  | ({ readonly type: 'ownServers.grantRenamed'; readonly grant: OwnServerGrant } & Id)
  | ({ readonly type: 'ownServers.documentRequested'; readonly grantId: string } & Id)
  | { readonly type: 'ownServers.documentProduced'; readonly document: OwnServerDocument }
  | { readonly type: 'ownServers.documentDismissed' | 'ownServers.documentCopyRequested' | 'ownServers.documentSaveRequested' }
  | ({ readonly type: 'ownServers.trafficRequested'; readonly refresh?: boolean } & Id)
  | { readonly type: 'ownServers.trafficLoaded'; readonly traffic: OwnServerTrafficReport; readonly requestId?: number }
  | ({ readonly type: 'ownServers.trafficFailed'; readonly requestId?: number } & Id & Err)
  | ({ readonly type: 'ownServers.installerUpdateRequested' | 'ownServers.installerUpdateConfirmed' } & Id)
  | { readonly type: 'ownServers.installerUpdated'; readonly traffic: OwnServerTrafficReport }
  | ({ readonly type: 'ownServers.installerUpdateFailed' } & Id & Err)
  | { readonly type: 'ownServers.importOpened' | 'ownServers.importClosed' | 'ownServers.importSubmitted' }
  | { readonly type: 'ownServers.importDocumentChanged'; readonly document: string }
  | { readonly type: 'ownServers.importNameChanged'; readonly name: string }
  | { readonly type: 'ownServers.imported'; readonly server: OwnServer }
  | ({ readonly type: 'ownServers.importFailed' } & Err)
  | { readonly type: 'ownServers.journalRequested' | 'ownServers.journalUnavailable' }
  | {
      readonly type: 'ownServers.journalLoaded';
      readonly entries: readonly OwnServerJournalEntry[];
      readonly transcriptServerId: string | null;
    }
  | ({ readonly type: 'ownServers.journalFailed' } & Err)
  | { readonly type: 'ownServers.journalClearRequested' | 'ownServers.journalClearConfirmed' }
  | { readonly type: 'ownServers.transcriptRequested' }
  | { readonly type: 'ownServers.transcriptLoaded'; readonly transcript: OwnServerTranscript | null }
  | ({ readonly type: 'ownServers.transcriptFailed' } & Err)
  | { readonly type: 'ownServers.transcriptFailureDismissed' | 'ownServers.transcriptDismissed' };

type PlanMembers = Record<string, unknown>;

export type OwnServerEffect =
  | { readonly kind: 'ownServer.load' }
  | ({ readonly kind: 'ownServer.loadDetail' | 'ownServer.loadGrants' | 'ownServer.updateInstaller' } & Id)
  | ({ readonly kind: 'ownServer.redeploy'; readonly plan: PlanMembers } & Id)
  | ({ readonly kind: 'ownServer.cancel' | 'ownServer.forget' | 'ownServer.forgetAccess' } & Id)
  | ({ readonly kind: 'ownServer.erase'; readonly keepPackages: boolean } & Id)
  | ({ readonly kind: 'ownServer.rename'; readonly name: string } & Id)
  | ({ readonly kind: 'ownServer.issueGrant'; readonly name: string; readonly variantId: string | null } & Id)
  | ({ readonly kind: 'ownServer.revokeGrant' | 'ownServer.produceDocument'; readonly grantId: string } & Id)
  | ({ readonly kind: 'ownServer.renameGrant'; readonly grantId: string; readonly name: string } & Id)
  | ({ readonly kind: 'ownServer.acceptHostKey'; readonly fingerprint: string; readonly accepted: boolean } & Id)
  | { readonly kind: 'ownServer.import'; readonly document: string; readonly name: string | null }
  | { readonly kind: 'ownServer.loadJournal' | 'ownServer.clearJournal' | 'ownServer.transcript' }
  | ({ readonly kind: 'ownServer.traffic'; readonly requestId: number; readonly refresh: boolean } & Id)
  | { readonly kind: 'ownServer.copyDocument'; readonly text: string }
  | { readonly kind: 'ownServer.saveDocument'; readonly fileName: string; readonly text: string; readonly locale: string };

type Result = SliceResult<OwnServersSlice>;

// ---- Derived values ----

export const findServer = (slice: OwnServersSlice, id: string | null): OwnServer | null =>
  id === null ? null : (slice.servers.find((server) => server.id === id) ?? null);
export const isDeployed = (server: OwnServer | null) => server?.origin === 'deployed';
export const hasSavedAccess = (server: OwnServer | null) => server?.savedAccess === 'password' || server?.savedAccess === 'key';
export const isManageable = (server: OwnServer | null) => isDeployed(server) && !['deploying', 'erasing', 'erased'].includes(server!.state);
export const isShareable = (server: OwnServer | null) => isDeployed(server) && server!.state === 'ready';
export const wizardOpen = (slice: OwnServersSlice) => slice.wizard.step !== 'closed';
export const runBusy = (slice: OwnServersSlice) => slice.deployment?.runState === 'running';
export const runOf = (slice: OwnServersSlice, serverId: string | null) =>
  slice.deployment && slice.deployment.serverId === serverId ? slice.deployment : null;
export const isBusy = (slice: OwnServersSlice, serverId: string) => slice.busy.includes(serverId);
export const transcriptAvailable = (slice: OwnServersSlice, serverId: string | null) =>
  slice.journalSupported && serverId !== null && slice.transcriptServerId === serverId;
export const trafficEntry = (slice: OwnServersSlice, serverId: string | null) =>
  slice.traffic.find((entry) => entry.serverId === serverId) ?? null;

export function failurePlace(slice: OwnServersSlice): 'panel' | 'wizard' | 'list' | null {
  const failure = slice.actionFailure;
  if (!failure) return null;
  if (failure.serverId !== null && failure.serverId === slice.selectedId) return 'panel';
  if (wizardOpen(slice) && failure.serverId !== null && failure.serverId === slice.wizard.serverId) return 'wizard';
  return 'list';
}

export function hostKeyQuestion(wizard: Wizard): boolean {
  const probe = wizard.probe;
  return !!probe && !probe.running && !probe.failure && probe.fingerprint !== '' && !wizard.hostKeyDeclined;
}

export function accessFailure(slice: OwnServersSlice, serverId: string | null): AppError | null {
  if (serverId === null) return null;
  const failure = slice.actionFailure;
  if (failure && failure.serverId === serverId) return needsAccess(failure.error.safeCode) ? failure.error : null;
  const traffic = trafficEntry(slice, serverId)?.failure ?? null;
  return traffic && needsAccess(traffic.safeCode) ? traffic : null;
}

export interface GrantRow {
  readonly id: string;
  readonly kind: 'shared' | 'device' | 'other' | string;
  readonly name: string | null;
  readonly issuedAt: string | null;
  readonly variantLabel: string | null;
  readonly peer: TrafficPeer | null;
}

export function grantRows(slice: OwnServersSlice, serverId: string | null): GrantRow[] {
  if (serverId === null || serverId !== slice.selectedId) return [];
  const shared = (grant: OwnServerGrant, peer: TrafficPeer | null): GrantRow => ({
    id: grant.id,
    kind: 'shared',
    name: grant.name,
    issuedAt: grant.issuedAt,
    variantLabel: grant.variantLabel,
    peer,
  });
  const traffic = trafficEntry(slice, serverId);
  if (!traffic || traffic.readAt === '') return slice.grants.map((grant) => shared(grant, null));
  const rows: GrantRow[] = [];
  const named = new Set<string>();
  for (const peer of traffic.peers) {
    const grant = slice.grants.find((candidate) => candidate.id === peer.grantId);
    if (grant) {
      named.add(grant.id);
      rows.push(shared(grant, peer));
    } else if (peer.kind !== 'spare') {
      rows.push({ id: peer.grantId, kind: peer.kind, name: peer.name, issuedAt: peer.issuedAt, variantLabel: null, peer });
    }
  }
  for (const grant of slice.grants) if (!named.has(grant.id)) rows.push(shared(grant, null));
  return rows;
}

const REVOCATION_STEPS: readonly RevocationStep[] = ['connecting', 'removing', 'checking', 'saving'];

export const revocationProgress = (revocation: Revocation) =>
  revocation.outcome === 'done' ? 1 : (REVOCATION_STEPS.indexOf(revocation.step) + 0.5) / 4;

/** Two server lists differ when a member that the screens show differs at some position. */
export function serversDiffer(a: readonly OwnServer[], b: readonly OwnServer[]): boolean {
  if (a.length !== b.length) return true;
  return a.some((server, index) => {
    const other = b[index]!;
    return (
      server.id !== other.id ||
      server.name !== other.name ||
      server.origin !== other.origin ||
      server.state !== other.state ||
      server.createdAt !== other.createdAt ||
      server.grantCount !== other.grantCount ||
      server.connected !== other.connected ||
      (server.failureCode ?? null) !== (other.failureCode ?? null)
    );
  });
}

/** The given run unless it is none, or an older revision of the same server's run. */
export function newerRun(current: OwnServerRun | null, given: OwnServerRun | null): OwnServerRun | null {
  if (given === null) return current;
  if (current && given.serverId === current.serverId && given.revision < current.revision) return current;
  return given;
}

// ---- Steps shared by the actions ----

const same = (slice: OwnServersSlice): Result => ({ slice, effects: NO_EFFECTS });
const done = (slice: OwnServersSlice, effects: readonly Effect[] = NO_EFFECTS, shell?: ShellPatch): Result =>
  shell ? { slice, effects, shell } : { slice, effects };

const NEEDS_ACCESS: AppError = Object.freeze({
  messageKey: 'serverDeploy.erase.passwordRequired',
  safeCode: 'E_CREDENTIAL_REQUIRED',
  retryable: false,
});

const settingsShown = (context: SliceContext) =>
  context.activeTab === 'settings' && routeName(context.settingsRoute).startsWith('serverDeploy');

const snackbar = (messageKey: string, safeCode: string | null, severity: Severity): ShellPatch => ({
  snackbar: { messageKey, safeCode, severity },
});

const withoutBusy = (busy: readonly string[], id: string | null) =>
  id !== null && busy.includes(id) ? busy.filter((b) => b !== id) : busy;
const withBusy = (busy: readonly string[], id: string) => (busy.includes(id) ? busy : [...busy, id]);

const clearFailure = (slice: OwnServersSlice, serverId: string | null): OwnServersSlice =>
  slice.actionFailure && slice.actionFailure.serverId === serverId ? { ...slice, actionFailure: null } : slice;

const confirm = (titleKey: string, messageKey: string, confirmKey: string, destructive: boolean, action: Action): ShellPatch => ({
  confirmation: { titleKey, messageKey, confirmKey, destructive, confirm: action } satisfies Confirmation,
});

const CLOSE_CONFIRMATION: ShellPatch = { confirmation: null };

const patchWizard = (slice: OwnServersSlice, patch: Partial<Wizard>): OwnServersSlice => ({
  ...slice,
  wizard: { ...slice.wizard, ...patch },
});

const selectionReset = {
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

function select(slice: OwnServersSlice, serverId: string): Result {
  const server = findServer(slice, serverId);
  if (!server) return same(slice);
  const shareable = isShareable(server);
  const effects: Effect[] = [{ kind: 'ownServer.loadDetail', serverId }];
  if (shareable) effects.push({ kind: 'ownServer.loadGrants', serverId });
  return done({ ...slice, ...selectionReset, selectedId: serverId, detailLoading: true, grantsLoading: shareable }, effects);
}

function replaceList(slice: OwnServersSlice, servers: readonly OwnServer[], keepBusy: boolean): OwnServersSlice {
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

const replaceServer = (slice: OwnServersSlice, server: OwnServer, addWhenMissing: boolean): OwnServersSlice => {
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
function reportFailure(
  slice: OwnServersSlice,
  context: SliceContext,
  inline: (slice: OwnServersSlice) => OwnServersSlice,
  messageKey: string,
  error: AppError,
  severity: Severity = 'error',
  safeCode: string | null = error.safeCode,
): Result {
  if (settingsShown(context)) return done(inline(slice));
  return done(slice, NO_EFFECTS, snackbar(messageKey, safeCode, severity));
}

function rejectDeployment(slice: OwnServersSlice, error: AppError): OwnServersSlice {
  return patchWizard(slice, {
    step: 'outcome',
    busy: false,
    failure: error,
    hostKey: null,
    hostKeyTrusted: error.safeCode === 'E_HOST_KEY_CHANGED' ? '' : slice.wizard.hostKeyTrusted,
  });
}

function actionFailed(slice: OwnServersSlice, serverId: string | null, kind: FailureKind, error: AppError, context: SliceContext): Result {
  let next: OwnServersSlice = { ...slice, busy: withoutBusy(slice.busy, serverId) };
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
  return reportFailure(next, context, (s) => ({ ...s, actionFailure: { serverId, kind, error } }), 'ownServers.actionFailed', error);
}

const needsAccessFailure = (slice: OwnServersSlice, serverId: string, context: SliceContext) =>
  actionFailed(slice, serverId, 'access', NEEDS_ACCESS, context);

function followRun(slice: OwnServersSlice, run: OwnServerRun): Result {
  const previous = slice.deployment;
  const finished = isFinished(run);
  const effects: Effect[] = [];
  let wizard = slice.wizard;
  if (wizard.step === 'deploying' && wizard.serverId === run.serverId && finished) {
    const failedReinstallRemoval = run.operation === 'erase' && slice.reinstallServerId === run.serverId && run.runState !== 'done';
    if (run.operation === 'deploy' || failedReinstallRemoval)
      wizard = { ...wizard, step: 'outcome', busy: false, failure: null, hostKey: null };
  }
  let next: OwnServersSlice = { ...slice, wizard, deployment: run };
  const finishedRemoval = run.operation === 'erase' && finished;
  if (finishedRemoval) next = { ...next, busy: withoutBusy(next.busy, run.serverId) };
  if (finishedRemoval && next.reinstallServerId === run.serverId) {
    next = { ...next, reinstallServerId: null };
    if (run.runState === 'done' && next.wizard.step !== 'closed' && next.wizard.redeployServerId === run.serverId) {
      next = {
        ...next,
        grants: [],
        document: null,
        openGrantId: null,
        issuedGrantId: null,
        deployment: null,
        wizard: { ...next.wizard, step: 'deploying', busy: true, serverId: run.serverId },
      };
      effects.push({ kind: 'ownServer.redeploy', serverId: run.serverId, plan: protocolPlan(next.wizard) });
    }
  }
  const wasFinished =
    previous !== null && previous.serverId === run.serverId && previous.operation === run.operation && isFinished(previous);
  if (finished && !wasFinished) {
    effects.push({ kind: 'ownServer.load' });
    if (next.journalSupported) effects.push({ kind: 'ownServer.loadJournal' });
  }
  return done(next, effects);
}

function newProbe(): ProbeState {
  const skipped: ProbeCheck = { status: 'skipped', elapsedMs: 0 };
  return {
    running: true,
    resolved: skipped,
    portOpen: skipped,
    signedIn: skipped,
    code: null,
    fingerprint: '',
    algorithm: '',
    platform: null,
    installation: null,
    failure: null,
  };
}

function updateTraffic(slice: OwnServersSlice, serverId: string, patch: (entry: TrafficEntry) => TrafficEntry): OwnServersSlice {
  const existing = trafficEntry(slice, serverId);
  const entry = patch(
    existing ?? {
      serverId,
      requestId: 0,
      loading: false,
      supported: false,
      retainedDays: 0,
      readAt: '',
      stale: false,
      peers: [],
      failure: null,
      installer: null,
      installerUpdating: false,
    },
  );
  const traffic = existing ? slice.traffic.map((candidate) => (candidate === existing ? entry : candidate)) : [...slice.traffic, entry];
  return { ...slice, traffic };
}

function trafficAnswered(slice: OwnServersSlice, report: OwnServerTrafficReport, patch: Partial<TrafficEntry>): OwnServersSlice {
  let next = slice;
  if (report.serverId === slice.selectedId) {
    const names = new Map(report.peers.filter((peer) => peer.name !== '').map((peer) => [peer.grantId, peer.name]));
    if (slice.grants.some((grant) => names.has(grant.id) && names.get(grant.id) !== grant.name)) {
      next = { ...next, grants: slice.grants.map((grant) => (names.has(grant.id) ? { ...grant, name: names.get(grant.id)! } : grant)) };
    }
  }
  return updateTraffic(next, report.serverId, (entry) => ({
    ...entry,
    supported: report.supported,
    retainedDays: report.retainedDays,
    readAt: report.readAt,
    stale: report.stale,
    peers: report.peers,
    installer: report.installer,
    loading: false,
    failure: null,
    ...patch,
  }));
}

const rowOf = (slice: OwnServersSlice, serverId: string, grantId: string) => {
  const rows = grantRows(slice, serverId);
  const index = rows.findIndex((candidate) => candidate.id === grantId);
  return { rows, row: index < 0 ? null : rows[index]!, index };
};

const revocationRunning = (slice: OwnServersSlice) => slice.revocation?.outcome === 'running';

function closedIfGrant(slice: OwnServersSlice, grantId: string): OwnServersSlice {
  let next = slice;
  if (next.document?.grantId === grantId) next = { ...next, document: null };
  if (next.openGrantId === grantId) next = { ...next, openGrantId: null };
  if (next.issuedGrantId === grantId) next = { ...next, issuedGrantId: null };
  return next;
}

const KNOWN_STEPS: ReadonlySet<string | null> = new Set(REVOCATION_STEPS);
// The engine names the revocation's phase in free text; only the steps we show are taken as steps.
const isRevocationStep = (phase: string | null): phase is RevocationStep => KNOWN_STEPS.has(phase);

// ---- The reducer ----

export function ownServersStep(slice: OwnServersSlice, a: Action, context: SliceContext): Result {
  switch (a.type) {
    case 'service.linkChanged':
      return a.link === 'ready' && slice.supported ? done(slice, [{ kind: 'ownServer.load' }]) : same(slice);
    case 'shell.settingsRouteOpened':
      if (!routeName(a.route).startsWith('serverDeploy') || !slice.supported || settingsShown(context)) return same(slice);
      return done(slice, [{ kind: 'ownServer.load' }, { kind: 'ownServer.loadJournal' }]);
    case 'ownServers.refreshRequested':
      return slice.supported ? done(slice, [{ kind: 'ownServer.load' }]) : same(slice);
    case 'ownServers.loaded':
      return done(replaceList(slice, mapServers(a.servers), false));
    case 'ownServers.listChanged': {
      const servers = mapServers(a.servers);
      return serversDiffer(slice.servers, servers) ? done(replaceList(slice, servers, true)) : same(slice);
    }
    case 'ownServers.forgotten': {
      const next = replaceList(
        slice,
        slice.servers.filter((server) => server.id !== a.serverId),
        true,
      );
      return done({ ...next, busy: withoutBusy(next.busy, a.serverId) });
    }
    case 'ownServers.loadFailed':
      return done({ ...slice, phase: { kind: 'error', failure: a.error } });
    case 'ownServers.unavailable':
      return done(unavailableOwnServers);
    case 'ownServers.selected':
      return select(slice, a.serverId);
    case 'ownServers.selectionCleared': {
      if (slice.selectedId === null && !slice.detail && !slice.document) return same(slice);
      const next: OwnServersSlice = {
        ...slice,
        ...selectionReset,
        selectedId: null,
        detailLoading: false,
        grantsLoading: false,
        shareOpen: false,
      };
      return done(failurePlace(slice) === 'panel' ? { ...next, actionFailure: null } : next);
    }
    case 'ownServers.detailLoaded': {
      if (!a.detail || a.detail.server.id !== slice.selectedId) return same(slice);
      return done({
        ...slice,
        detail: a.detail,
        detailLoading: false,
        detailError: null,
        deployment: newerRun(slice.deployment, a.deployment),
      });
    }
    case 'ownServers.detailFailed': {
      if (a.serverId !== slice.selectedId) return same(slice);
      const next = { ...slice, detailLoading: false };
      return reportFailure(next, context, (s) => ({ ...s, detailError: a.error }), 'ownServers.detailFailed', a.error);
    }
    case 'ownServers.deploymentChanged': {
      const run = a.deployment;
      const current = slice.deployment;
      if (!run) return same(slice);
      if (current && current.serverId === run.serverId && current.operation === run.operation && current.revision === run.revision)
        return same(slice);
      if (newerRun(current, run) !== run) return same(slice);
      return followRun(slice, run);
    }
    case 'ownServers.wizardOpened':
      if (!slice.supported || runBusy(slice) || wizardOpen(slice)) return same(slice);
      return done({ ...slice, wizard: { ...closedWizard, step: 'access' }, import: null, transcriptFailure: null });
    case 'ownServers.wizardClosed': {
      if (!wizardOpen(slice)) return same(slice);
      const reinstalled = slice.wizard.redeployServerId;
      let next: OwnServersSlice = { ...slice, wizard: closedWizard, transcriptFailure: null };
      if (failurePlace(slice) === 'wizard') next = { ...next, actionFailure: null };
      return reinstalled !== null && reinstalled === slice.selectedId ? select(next, reinstalled) : done(next);
    }
    case 'ownServers.wizardStepChanged': {
      const wizard = slice.wizard;
      const allowed = a.step === 'choosePlan' || (a.step === 'access' && wizard.redeployServerId === null);
      if (!wizardOpen(slice) || wizard.busy || !allowed || !['access', 'choosePlan', 'outcome'].includes(wizard.step)) return same(slice);
      return done(patchWizard(slice, { step: a.step, failure: null }));
    }
    case 'ownServers.addressChanged':
    case 'ownServers.sshPortChanged': {
      const field = a.type === 'ownServers.addressChanged' ? 'address' : 'sshPort';
      if (!wizardOpen(slice) || slice.wizard[field] === a.value) return same(slice);
      return done(patchWizard(slice, { probe: null, hostKeyDeclined: false, hostKeyTrusted: '', [field]: a.value }));
    }
    case 'ownServers.sshUserChanged':
      if (!wizardOpen(slice) || slice.wizard.sshUser === a.sshUser) return same(slice);
      return done(patchWizard(slice, { probe: null, hostKeyDeclined: false, sshUser: a.sshUser }));
    case 'ownServers.nameChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { name: a.name })) : same(slice);
    case 'ownServers.protocolChanged': {
      if (!wizardOpen(slice) || slice.wizard.protocolId === a.protocolId) return same(slice);
      const defaults = familyDefaults(a.protocolId);
      const tuning = { ...slice.wizard.tuning, listenPort: String(defaults.listenPort), mtu: String(defaults.mtu) };
      const automatic = a.protocolId.trim() === '' ? { transportId: '', coverKind: 'automatic', coverSite: '' } : {};
      return done(patchWizard(slice, { protocolId: a.protocolId, tuning, ...automatic }));
    }
    case 'ownServers.tuningChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { tuning: { ...slice.wizard.tuning, ...a.tuning } })) : same(slice);
    case 'ownServers.transportChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { transportId: a.transportId })) : same(slice);
    case 'ownServers.coverSiteChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { coverSite: a.coverSite })) : same(slice);
    case 'ownServers.coverLegendChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { coverLegend: a.coverLegend })) : same(slice);
    case 'ownServers.fingerprintChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { fingerprint: a.fingerprint })) : same(slice);
    case 'ownServers.coverKindChanged':
      if (!wizardOpen(slice)) return same(slice);
      return done(patchWizard(slice, { coverKind: a.coverKind, coverDns: a.coverKind === 'own' ? slice.wizard.coverDns : null }));
    case 'ownServers.coverDomainChanged':
      return wizardOpen(slice) ? done(patchWizard(slice, { coverDomain: a.coverDomain, coverDns: null })) : same(slice);
    case 'ownServers.coverDnsRequested':
      if (!wizardOpen(slice)) return same(slice);
      return done(patchWizard(slice, { coverDns: { running: true, verdict: '', expected: [], found: [], extra: [], failure: null } }));
    case 'ownServers.coverDnsAnswered':
      if (!wizardOpen(slice)) return same(slice);
      return done(
        patchWizard(slice, {
          coverDns: { running: false, verdict: a.verdict, expected: a.expected, found: a.found, extra: a.extra, failure: null },
        }),
      );
    case 'ownServers.coverDnsFailed': {
      const check = slice.wizard.coverDns;
      return check ? done(patchWizard(slice, { coverDns: { ...check, running: false, failure: a.error } })) : same(slice);
    }
    case 'ownServers.coverDnsUnavailable':
      return done(patchWizard({ ...slice, coverDnsSupported: false }, { coverDns: null }));
    case 'ownServers.probeRequested':
      return wizardOpen(slice) ? done(patchWizard(slice, { probe: newProbe(), hostKeyDeclined: false })) : same(slice);
    case 'ownServers.probed': {
      if (!wizardOpen(slice)) return same(slice);
      const probe: ProbeState = { ...a.result, running: false, failure: null };
      const trusted = a.result.code === 'E_HOST_KEY_CHANGED' ? '' : slice.wizard.hostKeyTrusted;
      return done(patchWizard(slice, { probe, hostKeyTrusted: trusted }));
    }
    case 'ownServers.probeFailed': {
      const probe = slice.wizard.probe;
      return probe ? done(patchWizard(slice, { probe: { ...probe, running: false, failure: a.error } })) : same(slice);
    }
    case 'ownServers.probeHostKeyTrusted':
      if (!hostKeyQuestion(slice.wizard) || slice.wizard.probe!.fingerprint !== a.fingerprint) return same(slice);
      return done(patchWizard(slice, { hostKeyTrusted: a.fingerprint }));
    case 'ownServers.probeHostKeyDeclined':
      if (!hostKeyQuestion(slice.wizard)) return same(slice);
      return done(patchWizard(slice, { hostKeyTrusted: '', hostKeyDeclined: true }));
    case 'ownServers.probeUnavailable':
      return done(patchWizard({ ...slice, probeSupported: false }, { probe: null }));
    case 'ownServers.deployRequested':
      return done({
        ...patchWizard(slice, { step: 'deploying', busy: true, failure: null, hostKey: null, serverId: null }),
        deployment: null,
      });
    case 'ownServers.deployAccepted': {
      const run = a.deployment;
      // An answer that names no run the wizard can follow would leave it connecting for ever: it fails.
      if (!run) return ownServersStep(slice, { type: 'ownServers.deployRejected', error: GENERIC_ERROR }, context);
      let next = slice;
      if (wizardOpen(slice)) next = patchWizard(slice, { step: 'deploying', busy: false, serverId: run.serverId });
      return newerRun(next.deployment, run) === run ? followRun(next, run) : done(next);
    }
    case 'ownServers.deployRejected':
      if (wizardOpen(slice)) return done(rejectDeployment(slice, a.error));
      return reportFailure(
        slice,
        context,
        (s) => ({ ...s, actionFailure: { serverId: null, kind: 'run', error: a.error } }),
        'ownServers.deployFailed',
        a.error,
      );
    case 'ownServers.hostKeyQuestioned':
      if (!wizardOpen(slice) || a.serverId === null) return same(slice);
      return done(
        patchWizard(slice, {
          step: 'confirmHostKey',
          busy: false,
          failure: null,
          hostKey: { serverId: a.serverId, fingerprint: a.fingerprint ?? '', algorithm: a.algorithm },
          serverId: a.serverId,
        }),
      );
    case 'ownServers.hostKeyAccepted':
    case 'ownServers.hostKeyRejected': {
      const hostKey = slice.wizard.hostKey;
      if (slice.wizard.step !== 'confirmHostKey' || !hostKey) return same(slice);
      const accepted = a.type === 'ownServers.hostKeyAccepted';
      const next = patchWizard(
        slice,
        accepted ? { step: 'deploying', busy: true, hostKey: null } : { step: 'access', busy: false, hostKey: null },
      );
      return done(next, [{ kind: 'ownServer.acceptHostKey', serverId: hostKey.serverId, fingerprint: hostKey.fingerprint, accepted }]);
    }
    case 'ownServers.cancelRequested': {
      const run = runOf(slice, a.serverId);
      if (!run || run.runState !== 'running') return same(slice);
      return done(clearFailure(slice, a.serverId), [{ kind: 'ownServer.cancel', serverId: a.serverId }]);
    }
    case 'ownServers.eraseRequested': {
      const server = findServer(slice, a.serverId);
      if (!isManageable(server)) return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId, context);
      const confirmed: Action = { type: 'ownServers.eraseConfirmed', serverId: a.serverId, keepPackages: a.keepPackages };
      return done(
        slice,
        NO_EFFECTS,
        confirm('serverDeploy.erase.confirmTitle', 'serverDeploy.erase.confirmDetail', 'serverDeploy.erase.confirmAction', true, confirmed),
      );
    }
    case 'ownServers.eraseConfirmed': {
      if (isBusy(slice, a.serverId) || !isManageable(findServer(slice, a.serverId))) return same(slice);
      const run = runOf(slice, a.serverId);
      let next = clearFailure(slice, a.serverId);
      if (run && run.operation === 'erase' && isFinished(run)) next = { ...next, deployment: null };
      next = { ...next, busy: withBusy(next.busy, a.serverId), reinstallServerId: null };
      return done(next, [{ kind: 'ownServer.erase', serverId: a.serverId, keepPackages: a.keepPackages }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.reinstallOpened': {
      const server = findServer(slice, a.serverId);
      if (!isManageable(server) || isBusy(slice, a.serverId) || runBusy(slice) || wizardOpen(slice)) return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId, context);
      const address = slice.detail?.server.id === a.serverId ? (slice.detail.address ?? '') : '';
      const next: OwnServersSlice = {
        ...clearFailure(slice, a.serverId),
        shareOpen: false,
        document: null,
        openGrantId: null,
        issuedGrantId: null,
        wizard: { ...closedWizard, step: 'choosePlan', redeployServerId: a.serverId, address, name: server!.name },
      };
      return done(next);
    }
    case 'ownServers.reinstallRequested': {
      const wizard = slice.wizard;
      if (wizard.step !== 'choosePlan' || wizard.busy || wizard.redeployServerId === null) return same(slice);
      if (tuningErrors(wizard.protocolId, wizard.tuning).length > 0) return same(slice);
      const confirmed: Action = { type: 'ownServers.reinstallConfirmed', serverId: wizard.redeployServerId };
      return done(
        slice,
        NO_EFFECTS,
        confirm(
          'serverDeploy.erase.reinstallConfirmTitle',
          'serverDeploy.erase.reinstallConfirmDetail',
          'serverDeploy.erase.reinstallConfirmAction',
          true,
          confirmed,
        ),
      );
    }
    case 'ownServers.reinstallConfirmed': {
      const wizard = slice.wizard;
      if (wizard.step !== 'choosePlan' || wizard.redeployServerId !== a.serverId || wizard.busy || isBusy(slice, a.serverId))
        return same(slice);
      let next = clearFailure(slice, a.serverId);
      if (runOf(next, a.serverId)) next = { ...next, deployment: null };
      next = {
        ...next,
        busy: withBusy(next.busy, a.serverId),
        reinstallServerId: a.serverId,
        wizard: { ...next.wizard, step: 'deploying', busy: true, serverId: a.serverId },
      };
      return done(next, [{ kind: 'ownServer.erase', serverId: a.serverId, keepPackages: false }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.shareOpened':
      if (slice.shareOpen || !isShareable(findServer(slice, slice.selectedId))) return same(slice);
      return done({ ...slice, shareOpen: true });
    case 'ownServers.shareClosed':
      if (!slice.shareOpen) return same(slice);
      return done({ ...slice, shareOpen: false, document: null, openGrantId: null, issuedGrantId: null, revocation: null });
    case 'ownServers.forgetRequested':
    case 'ownServers.forgetConfirmed': {
      const server = findServer(slice, a.serverId);
      if (!server || server.state === 'deploying' || server.state === 'erasing') return same(slice);
      if (a.type === 'ownServers.forgetRequested') {
        const confirmed: Action = { type: 'ownServers.forgetConfirmed', serverId: a.serverId };
        return done(
          slice,
          NO_EFFECTS,
          confirm('serverDeploy.list.removeTitle', 'serverDeploy.list.removeMessage', 'serverDeploy.list.remove', true, confirmed),
        );
      }
      if (isBusy(slice, a.serverId)) return same(slice);
      const next = { ...clearFailure(slice, a.serverId), busy: withBusy(slice.busy, a.serverId) };
      return done(next, [{ kind: 'ownServer.forget', serverId: a.serverId }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.renameSubmitted': {
      if (isBusy(slice, a.serverId) || !findServer(slice, a.serverId) || a.name.trim() === '') return same(slice);
      const next = { ...clearFailure(slice, a.serverId), busy: withBusy(slice.busy, a.serverId) };
      return done(next, [{ kind: 'ownServer.rename', serverId: a.serverId, name: a.name }]);
    }
    case 'ownServers.renamed': {
      const next = { ...slice, busy: withoutBusy(slice.busy, a.server.id) };
      return done(next.servers.length === 0 ? { ...next, servers: [a.server] } : replaceServer(next, a.server, false));
    }
    case 'ownServers.accessChanged': {
      let next = replaceServer(slice, a.server, false);
      if (hasSavedAccess(a.server)) {
        if (next.actionFailure?.serverId === a.server.id && needsAccess(next.actionFailure.error.safeCode))
          next = { ...next, actionFailure: null };
        const traffic = trafficEntry(next, a.server.id);
        if (traffic?.failure && needsAccess(traffic.failure.safeCode))
          next = updateTraffic(next, a.server.id, (entry) => ({ ...entry, failure: null }));
      }
      return done(next);
    }
    case 'ownServers.accessForgetRequested':
      return findServer(slice, a.serverId) ? done(slice, [{ kind: 'ownServer.forgetAccess', serverId: a.serverId }]) : same(slice);
    case 'ownServers.actionFailed':
      return actionFailed(slice, a.serverId, a.kind, a.error, context);
    case 'ownServers.actionFailureDismissed':
      return slice.actionFailure ? done({ ...slice, actionFailure: null }) : same(slice);
    case 'ownServers.grantsLoaded': {
      if (a.serverId !== slice.selectedId) return same(slice);
      let revocation = slice.revocation;
      if (
        revocation &&
        revocation.outcome === 'running' &&
        revocation.serverId === a.serverId &&
        slice.grants.some((grant) => grant.id === revocation!.grantId) &&
        !a.grants.some((grant) => grant.id === revocation!.grantId)
      ) {
        revocation = { ...revocation, outcome: 'done', step: 'saving' };
      }
      return done({ ...slice, grants: a.grants, grantsLoading: false, grantsError: null, pendingRevokeGrantId: null, revocation });
    }
    case 'ownServers.grantsFailed':
      if (a.serverId !== slice.selectedId) return same(slice);
      return done({ ...slice, grants: [], grantsLoading: false, grantsError: a.error, pendingRevokeGrantId: null });
    case 'ownServers.grantIssueRequested': {
      if (slice.grantsLoading || a.name.trim() === '' || !isShareable(findServer(slice, a.serverId))) return same(slice);
      const next = { ...clearFailure(slice, a.serverId), grantsLoading: true, grantsError: null };
      return done(next, [{ kind: 'ownServer.issueGrant', serverId: a.serverId, name: a.name.trim(), variantId: a.variantId }]);
    }
    case 'ownServers.grantIssued': {
      if (a.serverId !== slice.selectedId) return same(slice);
      const next: OwnServersSlice = {
        ...slice,
        grants: [...slice.grants, a.grant],
        grantsLoading: false,
        issuedGrantId: a.grant.id,
        openGrantId: a.grant.id,
        document: null,
      };
      return done(next, [{ kind: 'ownServer.produceDocument', serverId: a.serverId, grantId: a.grant.id }]);
    }
    case 'ownServers.grantRevokeRequested':
    case 'ownServers.grantRevokeConfirmed': {
      const server = findServer(slice, a.serverId);
      if (!isShareable(server) || revocationRunning(slice)) return same(slice);
      const { row, index, rows } = rowOf(slice, a.serverId, a.grantId);
      if (row?.kind === 'device') return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId, context);
      if (a.type === 'ownServers.grantRevokeRequested') {
        const confirmed: Action = { type: 'ownServers.grantRevokeConfirmed', serverId: a.serverId, grantId: a.grantId };
        return done(
          { ...slice, pendingRevokeGrantId: a.grantId },
          NO_EFFECTS,
          confirm('serverDeploy.share.revoke', 'serverDeploy.share.revokeMessage', 'serverDeploy.share.revoke', true, confirmed),
        );
      }
      const revocation: Revocation = {
        serverId: a.serverId,
        grantId: a.grantId,
        grantName: row?.name || row?.id || '',
        position: index < 0 ? rows.length : index,
        step: 'connecting',
        outcome: 'running',
        alreadyGone: false,
        error: null,
        startedAtMs: null,
      };
      const next = closedIfGrant(
        { ...clearFailure(slice, a.serverId), grantsLoading: true, revocation, pendingRevokeGrantId: null },
        a.grantId,
      );
      return done(next, [{ kind: 'ownServer.revokeGrant', serverId: a.serverId, grantId: a.grantId }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.grantRevoked': {
      let next = slice;
      const revocation = next.revocation;
      if (revocation && revocation.outcome === 'running' && revocation.grantId === a.grantId && revocation.serverId === a.serverId) {
        next = { ...next, revocation: { ...revocation, outcome: 'done', step: 'saving' } };
      }
      if (a.serverId === next.selectedId) next = { ...next, grants: a.grants, grantsLoading: false };
      if (trafficEntry(next, a.serverId)?.peers.some((peer) => peer.grantId === a.grantId)) {
        next = updateTraffic(next, a.serverId, (entry) => ({ ...entry, peers: entry.peers.filter((peer) => peer.grantId !== a.grantId) }));
      }
      return done(next);
    }
    case 'ownServers.grantRevocationChanged': {
      if (a.serverId === null || a.grantId === null || a.phase === null) return same(slice);
      let revocation = slice.revocation;
      const own = revocation && revocation.outcome === 'running' && revocation.serverId === a.serverId && revocation.grantId === a.grantId;
      if (!own) {
        if (a.serverId !== slice.selectedId || revocationRunning(slice)) return same(slice);
        const { row, index } = rowOf(slice, a.serverId, a.grantId);
        if (!row) return same(slice);
        revocation = {
          serverId: a.serverId,
          grantId: a.grantId,
          grantName: row.name || row.id,
          position: index,
          step: 'connecting',
          outcome: 'running',
          alreadyGone: false,
          error: null,
          startedAtMs: null,
        };
      }
      const current = revocation!;
      const startedAtMs = a.startedAtMs ?? current.startedAtMs;
      let updated: Revocation;
      if (isRevocationStep(a.phase)) {
        if (own && current.step === a.phase && current.startedAtMs === startedAtMs) return same(slice);
        updated = { ...current, step: a.phase, startedAtMs };
      } else if (a.phase === 'done') {
        updated = { ...current, step: 'saving', outcome: 'done', alreadyGone: a.alreadyGone, startedAtMs };
      } else if (a.phase === 'failed') {
        updated = { ...current, outcome: 'failed', error: safeCodeError(a.code), startedAtMs };
      } else {
        return same(slice);
      }
      return done({ ...slice, revocation: updated });
    }
    case 'ownServers.grantRevocationDismissed':
      return slice.revocation && slice.revocation.outcome !== 'running' ? done({ ...slice, revocation: null }) : same(slice);
    case 'ownServers.grantRenameSubmitted': {
      const server = findServer(slice, a.serverId);
      if (a.serverId !== slice.selectedId || slice.grantsLoading || a.name.trim() === '' || !isShareable(server)) return same(slice);
      if (!rowOf(slice, a.serverId, a.grantId).row) return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId, context);
      const next = { ...clearFailure(slice, a.serverId), grantsLoading: true };
      return done(next, [{ kind: 'ownServer.renameGrant', serverId: a.serverId, grantId: a.grantId, name: a.name.trim() }]);
    }
    case 'ownServers.grantRenamed': {
      if (a.serverId !== slice.selectedId) return same(slice);
      let next: OwnServersSlice = {
        ...slice,
        grants: slice.grants.map((grant) => (grant.id === a.grant.id ? a.grant : grant)),
        grantsLoading: false,
      };
      if (trafficEntry(next, a.serverId)?.peers.some((peer) => peer.grantId === a.grant.id)) {
        next = updateTraffic(next, a.serverId, (entry) => ({
          ...entry,
          peers: entry.peers.map((peer) => (peer.grantId === a.grant.id ? { ...peer, name: a.grant.name ?? '' } : peer)),
        }));
      }
      return done(next);
    }
    case 'ownServers.documentRequested': {
      const server = findServer(slice, a.serverId);
      if (!isShareable(server) || a.serverId !== slice.selectedId || slice.openGrantId === a.grantId) return same(slice);
      const { row } = rowOf(slice, a.serverId, a.grantId);
      if (row && (row.kind === 'device' || row.kind === 'other')) return done({ ...slice, openGrantId: a.grantId, document: null });
      const held = slice.document?.grantId === a.grantId ? slice.document : null;
      const effects: Effect[] = held ? [] : [{ kind: 'ownServer.produceDocument', serverId: a.serverId, grantId: a.grantId }];
      return done({ ...slice, openGrantId: a.grantId, document: held }, effects);
    }
    case 'ownServers.documentProduced':
      return a.document && a.document.grantId === slice.openGrantId ? done({ ...slice, document: a.document }) : same(slice);
    case 'ownServers.documentDismissed':
      return slice.openGrantId !== null || slice.document ? done({ ...slice, openGrantId: null, document: null }) : same(slice);
    case 'ownServers.documentCopyRequested':
      return slice.document ? done(slice, [{ kind: 'ownServer.copyDocument', text: slice.document.text }]) : same(slice);
    case 'ownServers.documentSaveRequested': {
      const document = slice.document;
      if (!document) return same(slice);
      return done(slice, [{ kind: 'ownServer.saveDocument', fileName: document.fileName, text: document.text, locale: context.locale }]);
    }
    case 'ownServers.trafficRequested': {
      const refresh = a.refresh === true;
      const entry = trafficEntry(slice, a.serverId);
      if (refresh) {
        if (entry?.loading) return same(slice);
        const server = findServer(slice, a.serverId);
        if (server && !hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId, context);
      }
      const requestId = (entry?.requestId ?? 0) + 1;
      const next = updateTraffic(slice, a.serverId, (current) => ({ ...current, requestId, loading: true, failure: null }));
      return done(next, [{ kind: 'ownServer.traffic', serverId: a.serverId, requestId, refresh }]);
    }
    case 'ownServers.trafficLoaded': {
      const entry = trafficEntry(slice, a.traffic.serverId);
      if (a.requestId !== undefined && entry && entry.requestId !== a.requestId) return same(slice);
      return done(trafficAnswered(slice, a.traffic, {}));
    }
    case 'ownServers.trafficFailed': {
      const entry = trafficEntry(slice, a.serverId);
      if (a.requestId !== undefined && entry && entry.requestId !== a.requestId) return same(slice);
      return done(updateTraffic(slice, a.serverId, (current) => ({ ...current, loading: false, failure: a.error })));
    }
    case 'ownServers.installerUpdateRequested':
    case 'ownServers.installerUpdateConfirmed': {
      const server = findServer(slice, a.serverId);
      const confirming = a.type === 'ownServers.installerUpdateConfirmed';
      if (!server || trafficEntry(slice, a.serverId)?.installerUpdating)
        return confirming ? done(slice, NO_EFFECTS, CLOSE_CONFIRMATION) : same(slice);
      if (!hasSavedAccess(server)) {
        const failed = needsAccessFailure(slice, a.serverId, context);
        return confirming ? { ...failed, shell: { ...failed.shell, ...CLOSE_CONFIRMATION } } : failed;
      }
      if (!confirming) {
        const confirmed: Action = { type: 'ownServers.installerUpdateConfirmed', serverId: a.serverId };
        return done(
          slice,
          NO_EFFECTS,
          confirm(
            'serverDeploy.share.historyUpdateConfirm',
            'serverDeploy.installer.updateMessage',
            'serverDeploy.share.historyUpdate',
            false,
            confirmed,
          ),
        );
      }
      const next = updateTraffic(clearFailure(slice, a.serverId), a.serverId, (entry) => ({
        ...entry,
        installerUpdating: true,
        failure: null,
      }));
      return done(next, [{ kind: 'ownServer.updateInstaller', serverId: a.serverId }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.installerUpdated':
      return done(trafficAnswered(slice, a.traffic, { installerUpdating: false }));
    case 'ownServers.installerUpdateFailed': {
      const next = updateTraffic(slice, a.serverId, (entry) => ({ ...entry, installerUpdating: false }));
      return actionFailed(next, a.serverId, 'installer', a.error, context);
    }
    case 'ownServers.importOpened':
      return done({ ...slice, import: { document: '', name: '', busy: false, failure: null } });
    case 'ownServers.importClosed':
      return slice.import ? done({ ...slice, import: null }) : same(slice);
    case 'ownServers.importDocumentChanged':
      return slice.import ? done({ ...slice, import: { ...slice.import, document: a.document, failure: null } }) : same(slice);
    case 'ownServers.importNameChanged':
      return slice.import ? done({ ...slice, import: { ...slice.import, name: a.name } }) : same(slice);
    case 'ownServers.importSubmitted': {
      const form = slice.import;
      if (!form || form.busy || form.document.trim() === '') return same(slice);
      const name = form.name.trim() === '' ? null : form.name.trim();
      return done({ ...slice, import: { ...form, busy: true, failure: null } }, [
        { kind: 'ownServer.import', document: form.document, name },
      ]);
    }
    case 'ownServers.imported':
      return done({ ...replaceServer(slice, a.server, true), import: null, phase: { kind: 'content' } });
    case 'ownServers.importFailed':
      return slice.import ? done({ ...slice, import: { ...slice.import, busy: false, failure: a.error } }) : same(slice);
    case 'ownServers.journalRequested':
      if (!slice.supported || !slice.journalSupported) return same(slice);
      return done({ ...slice, journalLoading: true, journalError: null }, [{ kind: 'ownServer.loadJournal' }]);
    case 'ownServers.journalLoaded':
      return done({ ...slice, journal: a.entries, journalLoading: false, journalError: null, transcriptServerId: a.transcriptServerId });
    case 'ownServers.journalFailed':
      return done({ ...slice, journalLoading: false, journalError: a.error });
    case 'ownServers.journalUnavailable':
      return done({ ...slice, journalSupported: false, journal: [], journalLoading: false, transcript: null, transcriptServerId: null });
    case 'ownServers.journalClearRequested':
      if (slice.journal.length === 0) return same(slice);
      return done(
        slice,
        NO_EFFECTS,
        confirm('serverDeploy.journal.clearConfirmTitle', 'serverDeploy.journal.clearConfirmMessage', 'serverDeploy.journal.clear', true, {
          type: 'ownServers.journalClearConfirmed',
        }),
      );
    case 'ownServers.journalClearConfirmed':
      return done({ ...slice, journalLoading: true }, [{ kind: 'ownServer.clearJournal' }], CLOSE_CONFIRMATION);
    case 'ownServers.transcriptRequested':
      if (slice.transcriptServerId === null || slice.transcriptLoading) return same(slice);
      return done({ ...slice, transcriptLoading: true, transcriptFailure: null }, [{ kind: 'ownServer.transcript' }]);
    case 'ownServers.transcriptLoaded':
      return done({ ...slice, transcript: a.transcript, transcriptLoading: false });
    case 'ownServers.transcriptFailed':
      return reportFailure(
        { ...slice, transcriptLoading: false },
        context,
        (s) => ({ ...s, transcriptFailure: a.error }),
        'ownServers.journal.transcriptFailed',
        a.error,
        'warning',
        null,
      );
    case 'ownServers.transcriptFailureDismissed':
      return slice.transcriptFailure ? done({ ...slice, transcriptFailure: null }) : same(slice);
    case 'ownServers.transcriptDismissed':
      return slice.transcript ? done({ ...slice, transcript: null }) : same(slice);
    default:
      return same(slice);
  }
}
