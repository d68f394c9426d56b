// The own-server slice's state with its initial values, and its actions and effects.
import type { AppError } from '../../app-error';
import { LOADING, type Phase } from '../../phase';
import type { Credential } from '../../pending-credential';
import type { SecretTicket } from '../../secret-channel';
import {
  DEFAULT_TUNING,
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
  type ProbeResult,
  type RevocationProgress,
  type TrafficPeer,
  type Tuning,
} from '../../records/own-server';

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
  /** The servers whose access is being saved: each one's form waits for the engine's word. */
  readonly accessSaving: readonly string[];
  /** Whether the own-server settings screen is on view: a failure then shows in it rather than as a snackbar. */
  readonly screenShown: boolean;
}

/** What a picked key file comes back to the credential entry as: its text never enters an action or the state. */
export type KeyFileReply =
  | { readonly kind: 'chosen'; readonly text: string; readonly fileName: string | null }
  | { readonly kind: 'cancelled' }
  | { readonly kind: 'failed'; readonly error: AppError };

/** A copy's reply: null once the text is on the clipboard, else the failure. */
export type CopyReply = AppError | null;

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
  accessSaving: [],
  screenShown: false,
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
  | ({ readonly type: 'ownServers.grantRevocationChanged' } & RevocationProgress)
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
  | { readonly type: 'ownServers.transcriptFailureDismissed' | 'ownServers.transcriptDismissed' }
  | { readonly type: 'ownServers.screenShown'; readonly shown: boolean }
  // Each save's credential waits under its own ticket, so saves of several servers run at once and none takes
  // another's secret (nor the wizard's); the secret itself never travels in an action.
  | ({ readonly type: 'ownServers.accessSaveRequested'; readonly credential: SecretTicket<Credential> } & Id)
  | { readonly type: 'ownServers.importFileRequested' | 'ownServers.largeCodeShown' | 'ownServers.largeCodeClosed' }
  // `reply` names the screen's waiting reply: what comes back (a picked key above all) never enters the state.
  | { readonly type: 'ownServers.keyFileRequested'; readonly reply: SecretTicket<KeyFileReply> }
  | { readonly type: 'ownServers.textCopyRequested'; readonly text: string; readonly reply: SecretTicket<CopyReply> }
  | { readonly type: 'ownServers.transcriptSaveRequested'; readonly fileName: string; readonly text: string };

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
  | { readonly kind: 'ownServer.copyText'; readonly text: string; readonly reply: SecretTicket<CopyReply> }
  | { readonly kind: 'ownServer.saveDocument'; readonly fileName: string; readonly text: string }
  | {
      readonly kind: 'ownServer.probe';
      readonly address: string;
      readonly sshPort: number;
      readonly sshUser: string;
      readonly hostKeyFingerprint: string | null;
    }
  | { readonly kind: 'ownServer.deploy'; readonly plan: DeploymentPlan }
  | { readonly kind: 'ownServer.coverDns'; readonly address: string; readonly domain: string }
  | ({ readonly kind: 'ownServer.saveAccess'; readonly credential: SecretTicket<Credential> } & Id)
  | { readonly kind: 'ownServer.pickKeyFile'; readonly reply: SecretTicket<KeyFileReply> }
  | { readonly kind: 'ownServer.openImportFile' | 'ownServer.enlargeWindow' | 'ownServer.restoreWindow' };
