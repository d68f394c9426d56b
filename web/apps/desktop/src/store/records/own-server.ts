// The engine's own-server records as the front-end keeps them, and the facts derived from them: the deployment
// plan, run progress and the texts of failure codes.
import { bool, firstOfEachId, isRow, list, nonEmpty, num, oneOf, records, row, text, texts } from './values';
import { qrRows } from './qr';

export type ServerOrigin = 'deployed' | 'imported';
export type ServerState = 'deploying' | 'ready' | 'failed' | 'erasing' | 'erased';

export interface OwnServer {
  readonly id: string;
  readonly name: string;
  readonly origin: ServerOrigin | string;
  readonly state: ServerState | string;
  readonly createdAt: string;
  readonly grantCount: number;
  readonly connected: boolean;
  readonly failureCode: string | null;
  readonly country: string | null;
  readonly placement: string | null;
  readonly protocol: string | null;
  readonly savedAccess: 'password' | 'key' | null;
}

export interface ServerVariant {
  readonly variantId: string | null;
  readonly variantRank: number | null;
  readonly variantLabel: string | null;
}

export interface OwnServerDetail {
  readonly server: OwnServer;
  readonly variants: readonly ServerVariant[];
  readonly address: string | null;
  readonly sshPort: number | null;
  readonly sshUser: string | null;
  readonly protocol: string | null;
}

export interface OwnServerGrant extends ServerVariant {
  readonly id: string;
  readonly name: string | null;
  readonly issuedAt: string | null;
}

export type StageStatus = 'pending' | 'running' | 'done' | 'skipped' | 'failed';

export interface RunStage {
  readonly stage: string;
  readonly status: StageStatus | string;
  readonly code: string | null;
  readonly progress: { readonly done: number; readonly total: number } | null;
  readonly elapsedMs: number | null;
}

export interface OwnServerRun {
  readonly serverId: string;
  readonly operation: 'deploy' | 'erase' | string;
  readonly runState: 'running' | 'done' | 'failed' | 'cancelled' | 'awaiting_host_key' | string;
  readonly revision: number;
  readonly elapsedMs: number;
  readonly stages: readonly RunStage[];
  readonly code: string | null;
  readonly question?: { readonly fingerprint: string; readonly algorithm: string | null };
}

export interface TrafficDay {
  readonly day: string;
  readonly rx: number;
  readonly tx: number;
}

export interface TrafficPeer {
  readonly grantId: string;
  readonly kind: 'device' | 'shared' | 'spare' | 'other';
  readonly name: string;
  readonly issuedAt: string;
  readonly days: readonly TrafficDay[];
  readonly activity: 'seen' | 'carried' | 'never' | null;
  readonly lastSeenAt: string | null;
}

export interface OwnServerTrafficReport {
  readonly serverId: string;
  readonly supported: boolean;
  readonly retainedDays: number;
  readonly readAt: string;
  readonly stale: boolean;
  readonly installer: 'current' | 'outdated' | null;
  readonly peers: readonly TrafficPeer[];
}

export interface OwnServerJournalEntry {
  readonly id: string;
  readonly at: string;
  readonly serverId: string | null;
  readonly action: string;
  readonly outcome: string;
  readonly stage: string | null;
  readonly code: string | null;
}

export interface TranscriptEntry {
  readonly at: string;
  readonly note: string;
  readonly stage: string | null;
  readonly status: string | null;
  readonly code: string | null;
  readonly elapsedMs: number | null;
}

export interface OwnServerTranscript {
  readonly serverId: string;
  readonly host: string;
  readonly port: number | null;
  readonly startedAt: string;
  readonly outcome: string;
  readonly entries: readonly TranscriptEntry[];
  readonly text: string;
}

export interface OwnServerDocument {
  readonly grantId: string;
  readonly fileName: string;
  readonly text: string;
  readonly qrSize: number;
  readonly qrModules: string;
}

export interface ProbeCheck {
  readonly status: 'passed' | 'failed' | 'skipped' | string;
  readonly elapsedMs: number;
}

export interface ProbePlatform {
  readonly kernel: string | null;
  readonly architecture: string | null;
  readonly elevated: boolean;
  readonly supported: boolean;
}

export interface ProbeInstallation {
  readonly installed: boolean;
  readonly version: string;
  readonly protocol: string;
  readonly levelCount: number | null;
  readonly peerCount: number | null;
  readonly residue: boolean;
}

export interface ProbeResult {
  readonly resolved: ProbeCheck;
  readonly portOpen: ProbeCheck;
  readonly signedIn: ProbeCheck;
  readonly code: string | null;
  readonly fingerprint: string;
  readonly algorithm: string;
  readonly platform: ProbePlatform | null;
  readonly installation: ProbeInstallation | null;
}

export interface CoverDnsAnswer {
  readonly verdict: 'ok' | 'missing' | 'mismatch' | 'ambiguous' | string;
  readonly expected: readonly string[];
  readonly found: readonly string[];
  readonly extra: readonly string[];
}

export interface RevocationProgress {
  readonly serverId: string | null;
  readonly grantId: string | null;
  readonly phase: string | null;
  readonly startedAtMs: number | null;
  readonly code: string | null;
  readonly alreadyGone: boolean;
}

export function mapServer(value: unknown): OwnServer | null {
  const r = row(value);
  const id = nonEmpty(r.id);
  if (id === null) return null;
  const saved = r.savedAccess === 'password' || r.savedAccess === 'key' ? r.savedAccess : null;
  return {
    id,
    name: text(r.name) ?? '',
    origin: text(r.origin) ?? 'deployed',
    state: text(r.state) ?? 'ready',
    createdAt: text(r.createdAt) ?? '',
    grantCount: num(r.grantCount) ?? 0,
    connected: bool(r.connected),
    failureCode: text(r.failureCode),
    country: nonEmpty(r.country),
    placement: text(r.placement),
    protocol: nonEmpty(r.protocol),
    savedAccess: saved,
  };
}

export const mapServers = (value: unknown): OwnServer[] => firstOfEachId(list(value).map(mapServer));

const mapVariant = (value: unknown): ServerVariant => {
  const r = row(value);
  return { variantId: text(r.variantId), variantRank: num(r.variantRank), variantLabel: text(r.variantLabel) };
};

export function mapDetail(value: unknown): OwnServerDetail | null {
  const r = row(value);
  const server = mapServer(r.server);
  if (!server) return null;
  return {
    server,
    variants: list(r.variants).map(mapVariant),
    address: text(r.address),
    sshPort: num(r.sshPort),
    sshUser: text(r.sshUser),
    protocol: nonEmpty(r.protocol),
  };
}

export function mapGrant(value: unknown): OwnServerGrant | null {
  const r = row(value);
  const id = nonEmpty(r.id);
  if (id === null) return null;
  return { id, name: text(r.name), issuedAt: text(r.issuedAt), ...mapVariant(r) };
}

export const mapGrants = (value: unknown): OwnServerGrant[] => records(value, mapGrant);

function mapStage(value: unknown): RunStage | null {
  const r = row(value);
  const stage = nonEmpty(r.stage);
  if (stage === null) return null;
  return {
    stage,
    status: text(r.status) ?? 'pending',
    code: text(r.code),
    progress: stageProgress(r.progress),
    elapsedMs: num(r.elapsedMs),
  };
}

// A stage's progress as it is shown (a count and a bar): what is done lies between none and all of it.
function stageProgress(value: unknown): RunStage['progress'] {
  if (!isRow(value)) return null;
  const total = Math.max(0, num(value.total) ?? 0);
  return { done: Math.min(total, Math.max(0, num(value.done) ?? 0)), total };
}

export function mapRun(value: unknown): OwnServerRun | null {
  const r = row(value);
  const serverId = nonEmpty(r.serverId);
  if (serverId === null) return null;
  const run: OwnServerRun = {
    serverId,
    operation: text(r.operation) ?? 'deploy',
    runState: text(r.state) ?? 'running',
    revision: num(r.revision) ?? 0,
    elapsedMs: num(r.elapsedMs) ?? 0,
    stages: records(r.stages, mapStage),
    code: text(r.code),
  };
  if (run.runState === 'awaiting_host_key' && isRow(r.question)) {
    return { ...run, question: { fingerprint: text(r.question.fingerprint) ?? '', algorithm: text(r.question.algorithm) } };
  }
  return run;
}

const PEER_KINDS: ReadonlySet<string> = new Set(['device', 'shared', 'spare']);
const ACTIVITIES: ReadonlySet<string> = new Set(['seen', 'carried', 'never']);

function mapDay(value: unknown): TrafficDay | null {
  const r = row(value);
  const day = nonEmpty(r.day);
  return day === null ? null : { day, rx: num(r.rx) ?? 0, tx: num(r.tx) ?? 0 };
}

function mapPeer(value: unknown): TrafficPeer | null {
  const r = row(value);
  const grantId = nonEmpty(r.grantId);
  if (grantId === null) return null;
  return {
    grantId,
    kind: oneOf<TrafficPeer['kind'], 'other'>(PEER_KINDS, r.kind, 'other'),
    name: text(r.name) ?? '',
    issuedAt: text(r.issuedAt) ?? '',
    days: records(r.days, mapDay),
    activity: oneOf<NonNullable<TrafficPeer['activity']>, null>(ACTIVITIES, r.activity, null),
    lastSeenAt: text(r.lastSeenAt),
  };
}

export function mapTraffic(value: unknown): OwnServerTrafficReport | null {
  const r = row(value);
  const serverId = nonEmpty(r.serverId);
  if (serverId === null) return null;
  return {
    serverId,
    supported: bool(r.supported),
    retainedDays: num(r.retainedDays) ?? 0,
    readAt: text(r.readAt) ?? '',
    stale: bool(r.stale),
    installer: r.installer === 'current' || r.installer === 'outdated' ? r.installer : null,
    peers: records(r.peers, mapPeer),
  };
}

export function mapJournalEntry(value: unknown): OwnServerJournalEntry | null {
  const r = row(value);
  const id = nonEmpty(r.id);
  if (id === null) return null;
  return {
    id,
    at: text(r.at) ?? '',
    serverId: text(r.serverId),
    action: text(r.action) ?? '',
    outcome: text(r.outcome) ?? '',
    stage: text(r.stage),
    code: text(r.code),
  };
}

export const mapJournal = (value: unknown): OwnServerJournalEntry[] => records(value, mapJournalEntry);

export function mapTranscript(value: unknown): OwnServerTranscript | null {
  if (!isRow(value)) return null;
  return {
    serverId: text(value.serverId) ?? '',
    host: text(value.host) ?? '',
    port: num(value.port),
    startedAt: text(value.startedAt) ?? '',
    outcome: text(value.outcome) ?? '',
    entries: list(value.entries).map((entry) => {
      const r = row(entry);
      return {
        at: text(r.at) ?? '',
        note: text(r.note) ?? '',
        stage: text(r.stage),
        status: text(r.status),
        code: text(r.code),
        elapsedMs: num(r.elapsedMs),
      };
    }),
    text: text(value.text) ?? '',
  };
}

export function mapDocument(value: unknown): OwnServerDocument | null {
  const r = row(value);
  const grantId = nonEmpty(r.grantId);
  if (grantId === null) return null;
  return {
    grantId,
    fileName: text(r.fileName) ?? '',
    text: text(r.text) ?? '',
    qrSize: num(r.qrSize) ?? 0,
    qrModules: text(r.qrModules) ?? '',
  };
}

/** The QR matrix of a document as rows of booleans, or null when it is no valid QR symbol. */
export function qrMatrix(document: Pick<OwnServerDocument, 'qrSize' | 'qrModules'>): boolean[][] | null {
  return qrRows(document.qrSize, document.qrModules);
}

const check = (value: unknown): ProbeCheck => {
  const r = row(value);
  return { status: text(r.status) ?? 'skipped', elapsedMs: num(r.elapsedMs) ?? 0 };
};

export function mapProbe(value: unknown): ProbeResult {
  const r = row(value);
  const platform = isRow(r.platform)
    ? {
        kernel: text(r.platform.kernel),
        architecture: text(r.platform.architecture),
        elevated: bool(r.platform.elevated),
        supported: bool(r.platform.supported),
      }
    : null;
  const installation = isRow(r.installation)
    ? {
        installed: bool(r.installation.installed),
        version: text(r.installation.version) ?? '',
        protocol: text(r.installation.protocol) ?? '',
        levelCount: num(r.installation.levelCount),
        peerCount: num(r.installation.peerCount),
        residue: bool(r.installation.residue),
      }
    : null;
  // The host key travels as "hostKey" {fingerprint, algorithm}; flat members are read as well.
  const hostKey = row(r.hostKey);
  return {
    resolved: check(r.resolved),
    portOpen: check(r.portOpen),
    signedIn: check(r.signedIn),
    code: text(r.code),
    fingerprint: text(hostKey.fingerprint) ?? text(r.fingerprint) ?? '',
    algorithm: text(hostKey.algorithm) ?? text(r.algorithm) ?? '',
    platform,
    installation,
  };
}

export function mapCoverDns(value: unknown): CoverDnsAnswer {
  const r = row(value);
  return { verdict: text(r.verdict) ?? '', expected: texts(r.expected), found: texts(r.found), extra: texts(r.extra) };
}

// ---- Protocols, tuning and the plan ----

export const DEFAULT_PROTOCOL = 'awg';

export const PROTOCOLS: readonly { readonly id: string; readonly title: string; readonly family: 'amnezia' | 'reality' | 'other' }[] = [
  { id: 'awg', title: 'AWG', family: 'amnezia' },
  { id: 'awg3', title: 'AWG 3.0', family: 'amnezia' },
  { id: 'vless_reality', title: 'VLESS / Reality', family: 'reality' },
  { id: 'shadowsocks_reality', title: 'Shadowsocks / Reality', family: 'reality' },
  { id: 'hysteria2', title: 'Hysteria 2', family: 'other' },
];

export const TLS_FINGERPRINTS = ['chrome', 'firefox', 'safari', 'ios', 'android', 'randomized', 'qq'] as const;
export const COVER_LEGENDS = [
  'amber_finds',
  'aquarium_log',
  'batik_workshop',
  'beekeeping',
  'bike_workshop',
  'bread_diary',
  'castells_team',
  'coffee_terrace',
  'folk_instruments',
  'glacier_watch',
  'model_railway',
  'mushroom_notes',
  'night_sky',
  'olive_grove',
  'pelota_court',
  'river_fishing',
  'stone_walls',
  'train_spotting',
  'vinyl_shelf',
] as const;

export const legendKey = (legend: string) =>
  'serverDeploy.plan.legend.' + legend.replace(/_([a-z])/g, (_, next: string) => next.toUpperCase());

/** The protocol that an empty choice stands for. */
export const effectiveProtocol = (protocolId: string) => protocolId.trim() || DEFAULT_PROTOCOL;
export const protocolTitle = (protocolId: string | null): string | null =>
  PROTOCOLS.find((protocol) => protocol.id === protocolId)?.title ?? protocolId;
export const isAmnezia = (protocolId: string) => PROTOCOLS.find((p) => p.id === effectiveProtocol(protocolId))?.family === 'amnezia';
export const isReality = (protocolId: string) => PROTOCOLS.find((p) => p.id === protocolId.trim())?.family === 'reality';
export const isCoverCapable = (protocolId: string) => isReality(protocolId) || protocolId.trim() === 'hysteria2';

export interface Tuning {
  readonly listenPort: string;
  readonly mtu: string;
  readonly masking: 'automatic' | 'manual';
  readonly decoyCount: string;
  readonly decoyMinBytes: string;
  readonly decoyMaxBytes: string;
  readonly maskingSignature: boolean;
  readonly portHopping: boolean;
  readonly channelMbps: string;
}

export const familyDefaults = (protocolId: string) =>
  isAmnezia(protocolId) ? { listenPort: 51820, mtu: 1420 } : { listenPort: 443, mtu: 1280 };

export const DEFAULT_TUNING: Tuning = {
  listenPort: '51820',
  mtu: '1420',
  masking: 'automatic',
  decoyCount: '5',
  decoyMinBytes: '10',
  decoyMaxBytes: '50',
  maskingSignature: true,
  portHopping: true,
  channelMbps: '',
};

/** A typed whole number within bounds, else null. */
export function boundedNumber(value: string, min: number, max: number): number | null {
  const trimmed = value.trim();
  if (!/^[0-9]+$/.test(trimmed)) return null;
  const number = Number(trimmed);
  return number >= min && number <= max ? number : null;
}

export type TuningError = 'listenPort' | 'mtu' | 'decoys' | 'channelMbps';

export function tuningErrors(protocolId: string, tuning: Tuning): TuningError[] {
  const errors: TuningError[] = [];
  if (tuning.listenPort.trim() !== '' && boundedNumber(tuning.listenPort, 1, 65535) === null) errors.push('listenPort');
  if (tuning.mtu.trim() !== '' && boundedNumber(tuning.mtu, 1280, 1500) === null) errors.push('mtu');
  if (isAmnezia(protocolId) && tuning.masking === 'manual' && decoys(tuning) === null) errors.push('decoys');
  if (
    effectiveProtocol(protocolId) === 'hysteria2' &&
    tuning.channelMbps.trim() !== '' &&
    boundedNumber(tuning.channelMbps, 1, 10000) === null
  ) {
    errors.push('channelMbps');
  }
  return errors;
}

function decoys(tuning: Tuning): { count: number; min: number; max: number } | null {
  const count = boundedNumber(tuning.decoyCount, 1, 128);
  const min = boundedNumber(tuning.decoyMinBytes, 1, 1280);
  const max = boundedNumber(tuning.decoyMaxBytes, 1, 1280);
  return count !== null && min !== null && max !== null && min < max ? { count, min, max } : null;
}

/** The tuning members that go to the engine: only valid values that differ from the defaults. */
export function tuningFields(protocolId: string, tuning: Tuning): Record<string, number | boolean> {
  const fields: Record<string, number | boolean> = {};
  const defaults = familyDefaults(protocolId);
  const port = boundedNumber(tuning.listenPort, 1, 65535);
  if (port !== null && port !== defaults.listenPort) fields.listenPort = port;
  const mtu = boundedNumber(tuning.mtu, 1280, 1500);
  if (mtu !== null && mtu !== defaults.mtu) fields.mtu = mtu;
  if (isAmnezia(protocolId) && tuning.masking === 'manual') {
    const valid = decoys(tuning);
    if (valid) {
      fields.decoyCount = valid.count;
      fields.decoyMinBytes = valid.min;
      fields.decoyMaxBytes = valid.max;
      fields.maskingSignature = tuning.maskingSignature;
    }
  }
  if (effectiveProtocol(protocolId) === 'hysteria2') {
    if (!tuning.portHopping) fields.portHopping = false;
    const channel = boundedNumber(tuning.channelMbps, 1, 10000);
    if (channel !== null) fields.channelMbps = channel;
  }
  return fields;
}

/** What the wizard holds that a plan is built from. */
export interface PlanSource {
  readonly address: string;
  readonly sshUser: string;
  readonly sshPort: string;
  readonly name: string;
  readonly busy: boolean;
  readonly protocolId: string;
  readonly transportId: string;
  readonly coverKind: string;
  readonly coverSite: string;
  readonly coverDomain: string;
  readonly coverLegend: string;
  readonly fingerprint: string;
  readonly tuning: Tuning;
  readonly hostKeyTrusted: string;
}

export function accessReady(source: Pick<PlanSource, 'address' | 'sshUser' | 'sshPort' | 'busy'>): boolean {
  return (
    !source.busy &&
    source.address.trim() !== '' &&
    source.sshUser.trim() !== '' &&
    (source.sshPort.trim() === '' || boundedNumber(source.sshPort, 1, 65535) !== null)
  );
}

const nullIfEmpty = (value: string) => (value.trim() === '' ? null : value.trim());

/** The protocol, cover, fingerprint and tuning members shared by a first deployment and a reinstall. */
export function protocolPlan(source: PlanSource): Record<string, unknown> {
  const protocolId = source.protocolId.trim();
  const cover = isCoverCapable(protocolId);
  return {
    protocolId: nullIfEmpty(protocolId),
    transportId: protocolId === 'vless_reality' ? nullIfEmpty(source.transportId) : null,
    coverSite: cover && source.coverKind === 'borrowed' ? nullIfEmpty(source.coverSite) : null,
    coverDomain: cover && source.coverKind === 'own' ? nullIfEmpty(source.coverDomain) : null,
    coverLegend: cover && source.coverKind === 'own' ? nullIfEmpty(source.coverLegend) : null,
    realityFingerprint: isReality(protocolId) ? nullIfEmpty(source.fingerprint) : null,
    ...tuningFields(protocolId, source.tuning),
  };
}

export interface DeploymentPlan extends Record<string, unknown> {
  readonly address: string;
  readonly sshUser: string;
  readonly sshPort: number | null;
  readonly name: string | null;
  readonly hostKeyFingerprint: string | null;
}

/** The plan of a first deployment; null while the access is not ready or the tuning has errors. */
export function deploymentPlan(source: PlanSource): DeploymentPlan | null {
  if (!accessReady(source) || tuningErrors(source.protocolId, source.tuning).length > 0) return null;
  return {
    address: source.address.trim(),
    sshUser: source.sshUser.trim(),
    sshPort: source.sshPort.trim() === '' ? null : boundedNumber(source.sshPort, 1, 65535),
    name: nullIfEmpty(source.name),
    ...protocolPlan(source),
    hostKeyFingerprint: nullIfEmpty(source.hostKeyTrusted),
  };
}

/** A plan's members as the engine takes them: members that are null are left out. */
export function planParams(plan: Readonly<Record<string, unknown>>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(plan).filter(([, value]) => value !== null && value !== undefined));
}

// ---- Runs ----

export const DEPLOY_STAGES: Readonly<Record<string, number>> = {
  preflight: 123,
  cover_dns: 181,
  packages: 14068,
  cover: 19,
  engine: 4,
  keys: 1,
  interface: 9,
  nat: 16,
  dns: 2358,
  firewall: 0,
  certificate: 0,
  service: 1601,
  verify: 28,
};
export const ERASE_STAGES: Readonly<Record<string, number>> = {
  removal_scan: 9,
  removal_service: 120,
  removal_interfaces: 27,
  removal_firewall: 0,
  removal_nat: 27,
  removal_dns: 77,
  removal_forwarding: 0,
  removal_packages: 1312,
  removal_keys: 0,
  removal_binary: 0,
  removal_verify: 6,
};

const stageWeight = (stage: string): number => {
  const weight = Object.hasOwn(DEPLOY_STAGES, stage)
    ? DEPLOY_STAGES[stage]
    : Object.hasOwn(ERASE_STAGES, stage)
      ? ERASE_STAGES[stage]
      : undefined;
  return weight === undefined ? 50 : Math.max(weight!, 50);
};

const SETTLED: ReadonlySet<string> = new Set(['done', 'skipped', 'failed']);

export function runProgress(run: Pick<OwnServerRun, 'stages'>): number {
  if (run.stages.length === 0) return 0;
  let total = 0;
  let reached = 0;
  for (const stage of run.stages) {
    const weight = stageWeight(stage.stage);
    total += weight;
    if (SETTLED.has(stage.status)) reached += weight;
    else if (stage.status === 'running' && stage.progress && stage.progress.total > 0) {
      reached += (weight * Math.min(stage.progress.done, stage.progress.total)) / stage.progress.total;
    }
  }
  return Math.min(1, reached / total);
}

export function runSummary(run: OwnServerRun): { durationMs: number | null; completedStages: number; totalStages: number } | null {
  const done = run.stages.filter((stage) => stage.status === 'done');
  const durationMs = done.length === 0 ? null : done.reduce((sum, stage) => sum + (stage.elapsedMs ?? 0), 0);
  if (run.stages.length === 0 && durationMs === null) return null;
  return {
    durationMs,
    completedStages: run.stages.filter((stage) => stage.status === 'done' || stage.status === 'skipped').length,
    totalStages: run.stages.length,
  };
}

export const runningStage = (run: OwnServerRun) => run.stages.find((stage) => stage.status === 'running') ?? null;
export const failedStage = (run: OwnServerRun) => run.stages.find((stage) => stage.status === 'failed') ?? null;
export const isFinished = (run: OwnServerRun) => run.runState === 'done' || run.runState === 'failed' || run.runState === 'cancelled';

export function runFailureCode(run: OwnServerRun): string | null {
  if (run.code) return run.code;
  const failed = failedStage(run);
  if (failed?.code) return failed.code;
  return run.runState === 'cancelled' ? 'cancelled' : null;
}

const camel = (code: string) => code.replace(/_([a-z])/g, (_, next: string) => next.toUpperCase());

const ERASE_FAILURE_KEYS: Readonly<Record<string, string>> = {
  removal_service_failed: 'serverDeploy.erase.failureService',
  removal_network_failed: 'serverDeploy.erase.failureNetwork',
  removal_packages_failed: 'serverDeploy.erase.failurePackages',
  removal_state_failed: 'serverDeploy.erase.failureState',
  removal_binary_failed: 'serverDeploy.erase.failureBinary',
  removal_unverifiable: 'serverDeploy.erase.failureUnverifiable',
  removal_incomplete: 'serverDeploy.erase.failureIncomplete',
};

const DEPLOY_FAILURE_CODES: ReadonlySet<string> = new Set([
  'unsupported_os',
  'unsupported_arch',
  'not_administrator',
  'port_in_use',
  'no_tun_support',
  'insufficient_disk',
  'no_package_manager',
  'package_manager_busy',
  'package_install_failed',
  'cover_site_unusable',
  'cover_site_chain_too_large',
  'cover_dns_missing',
  'cover_dns_mismatch',
  'cover_dns_ambiguous',
  'cover_certificate_failed',
  'cover_certificate_rate_limited',
  'engine_install_failed',
  'key_generation_failed',
  'interface_setup_failed',
  'forwarding_unavailable',
  'nat_setup_failed',
  'dns_setup_failed',
  'firewall_setup_failed',
  'service_install_failed',
  'service_start_failed',
  'verify_port_not_listening',
  'verify_no_egress',
  'verify_forwarding_off',
  'verify_handshake_failed',
  'cancelled',
  'timed_out',
  'protocol_mismatch',
  'invalid_spec',
  'internal',
]);

/** The text key of a run or stage failure code. */
export function failureKey(code: string | null): string {
  if (code === null || code === '') return 'serverDeploy.failure.interrupted';
  if (Object.hasOwn(ERASE_FAILURE_KEYS, code)) return ERASE_FAILURE_KEYS[code]!;
  if (DEPLOY_FAILURE_CODES.has(code)) return 'serverDeploy.failure.' + camel(code);
  return 'serverDeploy.failure.unknown';
}

const FINAL_CODES: ReadonlySet<string> = new Set([
  'unsupported_os',
  'unsupported_arch',
  'no_tun_support',
  'no_package_manager',
  'not_administrator',
  'invalid_spec',
  'cover_site_chain_too_large',
  'protocol_mismatch',
  'cover_certificate_rate_limited',
]);

export const runRetryable = (code: string | null) => code === null || !FINAL_CODES.has(code);

// safe code → [key, retry offered]
const ENGINE_ERRORS: Readonly<Record<string, readonly [string, boolean]>> = {
  E_HOST_UNREACHABLE: ['serverDeploy.client.unreachable', true],
  E_HOST_AUTH_REFUSED: ['serverDeploy.client.credentials', false],
  E_HOST_KEY_CHANGED: ['serverDeploy.client.hostKeyChanged', false],
  E_HOST_UNSUPPORTED: ['serverDeploy.client.unsupportedPlatform', false],
  E_DEPLOY_IN_PROGRESS: ['serverDeploy.failure.unknown', true],
  E_CREDENTIAL_REQUIRED: ['serverDeploy.erase.passwordRequired', true],
};

/** The own-server text of an engine error code, or null for the common wording. */
export function engineErrorKey(safeCode: string | null): string | null {
  return safeCode !== null && Object.hasOwn(ENGINE_ERRORS, safeCode) ? ENGINE_ERRORS[safeCode]![0] : null;
}

export function engineErrorRetryable(safeCode: string | null, retryable: boolean): boolean {
  return safeCode !== null && Object.hasOwn(ENGINE_ERRORS, safeCode) ? ENGINE_ERRORS[safeCode]![1] : retryable;
}

export const needsAccess = (safeCode: string | null | undefined) =>
  safeCode === 'E_CREDENTIAL_REQUIRED' || safeCode === 'E_HOST_AUTH_REFUSED';
