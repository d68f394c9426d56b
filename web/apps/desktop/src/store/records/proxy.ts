import { proxySchemes } from '../../services/catalogue';
import { bool, firstOfEachId, isPort, isRow, known, list, num, oneOf, records, row, text, type Row } from './values';

export type ProxyDoorKind = 'socks5' | 'http' | 'https' | 'socks4';
export const PROXY_DOORS: readonly ProxyDoorKind[] = proxySchemes.values;

export interface ProxyDoor {
  readonly door: ProxyDoorKind;
  readonly port: number;
}

export interface ProxyExpiry {
  readonly state: 'unknown' | 'valid' | 'expiring_soon' | 'expired';
  readonly expiresAt: string | null;
  readonly daysLeft: number | null;
  readonly raw: string | null;
}

export interface Proxy {
  readonly id: string;
  readonly displayName: string;
  readonly doors: readonly ProxyDoor[];
  readonly preferredDoor: string | null;
  readonly hasCredentials: boolean;
  readonly rotationAvailable: boolean;
  readonly expiry: ProxyExpiry;
  readonly createdAt: string | null;
  readonly source: string | null;
  readonly countryCode: string | null;
  readonly host: string;
  readonly pinnedToHome: boolean;
}

export interface ProxyDetail {
  readonly proxy: Proxy;
  readonly host: string;
  readonly username: string | null;
  readonly rotationUrl: string | null;
}

export interface ProxyReading {
  readonly kind: string | null;
  readonly address: string | null;
  readonly target: string | null;
  readonly elapsedMs: number | null;
  readonly reason: string | null;
}

export interface RotationAnswer {
  readonly statusCode: number | null;
  readonly body: string | null;
  readonly bodyByteCount: number | null;
  readonly elapsedMs: number | null;
  readonly contentType: string | null;
  readonly hint: string | null;
  readonly message: string | null;
  readonly statedAddress: string | null;
  readonly retryAfter: string | null;
}

export interface RotationRun {
  readonly id: string | null;
  readonly startedAt: string | null;
  readonly finishedAt: string | null;
  readonly outcome: string | null;
  readonly before: ProxyReading | null;
  readonly after: ProxyReading | null;
  readonly verdict: string | null;
  readonly status: string | null;
  readonly transportReason: string | null;
  readonly verdictReason: string | null;
  readonly answer: RotationAnswer | null;
}

export interface ProxyRotation {
  readonly accessId: string;
  readonly phase: string;
  readonly runId: string | null;
  readonly startedAt: string | null;
  readonly settleUntil: string | null;
  readonly cooldownUntil: string | null;
  readonly probeAttempt: number | null;
  readonly before: ProxyReading | null;
  readonly answer: RotationAnswer | null;
  readonly last: RotationRun | null;
}

export interface ProxyJournalEntry {
  readonly at: string;
  readonly action: string;
  readonly outcome: string;
  readonly proxyId: string | null;
  readonly code: string | null;
  readonly count: number | null;
}

export interface ImportCandidate {
  readonly host: string;
  readonly name: string;
  readonly doors: readonly ProxyDoor[];
  readonly hasCredentials: boolean;
  readonly rotationAvailable: boolean;
  readonly expiry: ProxyExpiry;
  readonly countryCode: string | null;
}

export interface ImportQuestion {
  readonly kind: 'entry_kind' | 'field_order';
  readonly sample: string;
  readonly hostFirst: string | null;
  readonly loginFirst: string | null;
}

export interface ImportReport {
  readonly candidates: readonly ImportCandidate[];
  readonly unparsed: readonly { readonly line: number; readonly reason: string; readonly text: string }[];
  readonly notices: readonly { readonly kind: string; readonly line: number | null; readonly count: number | null }[];
  readonly duplicates: number;
  readonly question: ImportQuestion | null;
  readonly inputFailure: 'undecodable' | 'too_large' | null;
}

export const EMPTY_REPORT: ImportReport = Object.freeze({
  candidates: [],
  unparsed: [],
  notices: [],
  duplicates: 0,
  question: null,
  inputFailure: null,
});

const EXPIRY_STATES: ReadonlySet<string> = new Set(['unknown', 'valid', 'expiring_soon', 'expired']);
const ROTATION_RUNNING: ReadonlySet<string> = new Set(['measuring_before', 'requesting', 'settling', 'measuring_after']);

export const rotationInProgress = (rotation: ProxyRotation | null) => rotation !== null && ROTATION_RUNNING.has(rotation.phase);

// A door of a kind this client cannot name, or on no usable port, is dropped: it could only be drawn as
// something it is not, and connected to as that.
function doors(value: unknown): ProxyDoor[] {
  return list(value).flatMap((door) => {
    const record = row(door);
    const kind = known(proxySchemes, record.door);
    return kind !== null && isPort(record.port) ? [{ door: kind, port: record.port }] : [];
  });
}

function expiry(value: unknown): ProxyExpiry {
  const record = row(value);
  return {
    state: oneOf<ProxyExpiry['state'], 'unknown'>(EXPIRY_STATES, record.state, 'unknown'),
    expiresAt: text(record.expiresAt),
    daysLeft: num(record.daysLeft),
    raw: text(record.raw),
  };
}

export function proxyRecord(value: unknown): Proxy | null {
  if (!isRow(value)) return null;
  const id = text(value.id);
  if (!id) return null;
  return {
    id,
    displayName: text(value.displayName) ?? '',
    doors: doors(value.doors),
    preferredDoor: known(proxySchemes, value.preferredDoor),
    hasCredentials: bool(value.hasCredentials),
    rotationAvailable: bool(value.rotationAvailable),
    expiry: expiry(value.expiry),
    createdAt: text(value.createdAt),
    source: text(value.source),
    countryCode: text(value.countryCode),
    host: text(value.host) ?? '',
    pinnedToHome: bool(value.pinnedToHome),
  };
}

export const proxyRecords = (value: unknown): Proxy[] => firstOfEachId(list(value).map(proxyRecord));

export function proxyDetail(value: unknown): ProxyDetail | null {
  const record = row(value);
  const proxy = proxyRecord(record.proxy);
  if (!proxy) return null;
  return { proxy, host: text(record.host) ?? proxy.host, username: text(record.username), rotationUrl: text(record.rotationUrl) };
}

export function reading(value: unknown): ProxyReading | null {
  if (!isRow(value)) return null;
  return {
    kind: text(value.kind),
    address: text(value.address),
    target: text(value.target),
    elapsedMs: num(value.elapsedMs),
    reason: text(value.reason),
  };
}

function answer(value: unknown): RotationAnswer | null {
  if (!isRow(value)) return null;
  return {
    statusCode: num(value.statusCode),
    body: text(value.body),
    bodyByteCount: num(value.bodyByteCount),
    elapsedMs: num(value.elapsedMs),
    contentType: text(value.contentType),
    hint: text(value.hint),
    message: text(value.message),
    statedAddress: text(value.statedAddress),
    retryAfter: text(value.retryAfter),
  };
}

export function rotationRun(value: unknown): RotationRun | null {
  if (!isRow(value)) return null;
  return {
    id: text(value.id),
    startedAt: text(value.startedAt),
    finishedAt: text(value.finishedAt),
    outcome: text(value.outcome),
    before: reading(value.before),
    after: reading(value.after),
    verdict: text(value.verdict),
    status: text(value.status),
    transportReason: text(value.transportReason),
    verdictReason: text(value.verdictReason),
    answer: answer(value.answer),
  };
}

export const rotationRuns = (value: unknown): RotationRun[] => records(value, rotationRun);

export function rotationRecord(value: unknown): ProxyRotation | null {
  if (!isRow(value)) return null;
  const accessId = text(value.accessId);
  if (!accessId) return null;
  return {
    accessId,
    phase: text(value.phase) ?? 'idle',
    runId: text(value.runId),
    startedAt: text(value.startedAt),
    settleUntil: text(value.settleUntil),
    cooldownUntil: text(value.cooldownUntil),
    probeAttempt: num(value.probeAttempt),
    before: reading(value.before),
    answer: answer(value.answer),
    last: rotationRun(value.last),
  };
}

export function journalEntries(value: unknown): ProxyJournalEntry[] {
  return list(value)
    .filter(isRow)
    .map((entry) => ({
      at: text(entry.at) ?? '',
      action: text(entry.action) ?? '',
      outcome: text(entry.outcome) ?? '',
      proxyId: text(entry.proxyId),
      code: text(entry.code),
      count: num(entry.count),
    }));
}

function question(value: unknown): ImportQuestion | null {
  if (!isRow(value)) return null;
  const kind = text(value.kind);
  if (kind !== 'entry_kind' && kind !== 'field_order') return null;
  return { kind, sample: text(value.sample) ?? '', hostFirst: text(value.hostFirst), loginFirst: text(value.credentialsFirst) };
}

export function importReport(value: unknown): ImportReport {
  if (!isRow(value)) return EMPTY_REPORT;
  const failure = text(value.inputFailure);
  return {
    candidates: list(value.candidates)
      .filter(isRow)
      .map((candidate: Row) => ({
        host: text(candidate.host) ?? '',
        name: text(candidate.name) ?? '',
        doors: doors(candidate.doors),
        hasCredentials: bool(candidate.hasCredentials),
        rotationAvailable: bool(candidate.rotationAvailable),
        expiry: expiry(candidate.expiry),
        countryCode: text(candidate.countryCode),
      })),
    unparsed: list(value.unparsed)
      .filter(isRow)
      .map((line) => ({ line: num(line.line) ?? 0, reason: text(line.reason) ?? '', text: text(line.text) ?? '' })),
    notices: list(value.notices)
      .filter(isRow)
      .map((notice) => ({ kind: text(notice.kind) ?? '', line: num(notice.line), count: num(notice.count) })),
    duplicates: num(value.duplicates) ?? 0,
    question: question(value.question),
    inputFailure: failure === 'undecodable' || failure === 'too_large' ? failure : null,
  };
}

/** Two doors lists are the same set of protocol and port pairs, in whatever order. */
export function sameDoors(a: readonly ProxyDoor[], b: readonly ProxyDoor[]): boolean {
  if (a.length !== b.length) return false;
  const key = (doors: readonly ProxyDoor[]) =>
    doors
      .map((door) => `${door.door}:${door.port}`)
      .sort()
      .join(',');
  return key(a) === key(b);
}

/**
 * Whether two lists show the same proxies, member for member that the list shows. The host and the home pin
 * count too: a row shows them, so a change of either made elsewhere must not be taken for the same list.
 */
export function sameProxyList(a: readonly Proxy[], b: readonly Proxy[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((proxy, index) => {
    const other = b[index]!;
    return (
      proxy.id === other.id &&
      proxy.displayName === other.displayName &&
      proxy.host === other.host &&
      proxy.pinnedToHome === other.pinnedToHome &&
      proxy.preferredDoor === other.preferredDoor &&
      proxy.hasCredentials === other.hasCredentials &&
      proxy.rotationAvailable === other.rotationAvailable &&
      proxy.createdAt === other.createdAt &&
      proxy.source === other.source &&
      proxy.countryCode === other.countryCode &&
      proxy.expiry.state === other.expiry.state &&
      proxy.expiry.expiresAt === other.expiry.expiresAt &&
      proxy.expiry.daysLeft === other.expiry.daysLeft &&
      proxy.expiry.raw === other.expiry.raw &&
      proxy.doors.length === other.doors.length &&
      proxy.doors.every((door, i) => door.door === other.doors[i]!.door && door.port === other.doors[i]!.port)
    );
  });
}
