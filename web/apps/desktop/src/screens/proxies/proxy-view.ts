import { effectivePhase, type ConnectionSlice } from '../../store/slices/connection';
import { PROXY_PREFIX } from '../../store/records/location';
import type { Proxy, ProxyExpiry, ProxyJournalEntry } from '../../store/records/proxy';
import type { ProxyCheck } from '../../store/slices/proxies';
import { proxyImportNotices, proxyLinkFindings } from '../../services/catalogue';

export type ProxyPower = 'off' | 'connecting' | 'on' | 'disconnecting';
export const POWER_KEYS: Readonly<Record<ProxyPower, string>> = {
  off: 'proxy.state.off',
  connecting: 'proxy.state.connecting',
  on: 'proxy.state.on',
  disconnecting: 'proxy.state.disconnecting',
};

export const proxyLocationId = (proxy: Proxy) => `${PROXY_PREFIX}${proxy.id}`;

/** Whether the connection runs through this proxy, and how far it has got. */
export function proxyPower(proxy: Proxy, connection: ConnectionSlice): ProxyPower {
  if (connection.locationId !== proxyLocationId(proxy)) return 'off';
  const phase = effectivePhase(connection);
  if (phase === 'connected') return 'on';
  if (phase === 'preparing' || phase === 'connecting' || phase === 'reconnecting') return 'connecting';
  if (phase === 'disconnecting') return 'disconnecting';
  return 'off';
}

export type CheckOutcome = 'running' | 'reached' | 'unreached' | 'failed';

/** What the last check found: an address seen through the proxy counts as reaching the internet. */
export function checkOutcome(check: ProxyCheck): CheckOutcome {
  if (check.running) return 'running';
  if (check.failure) return 'failed';
  return check.kind === 'measured' && check.address !== '' ? 'reached' : 'unreached';
}

export type RouteLeg = 'idle' | 'running' | 'pass' | 'fail';

/**
 * The two legs of a proxy's route, to the proxy and on to the internet: busy while a check runs or the
 * connection moves, broken at the proxy when the last check did not get through, whole when it did or while
 * the connection runs through it.
 */
export function routeLegs(power: ProxyPower, check: ProxyCheck | null): readonly [RouteLeg, RouteLeg] {
  const outcome = check ? checkOutcome(check) : null;
  if (outcome === 'running' || power === 'connecting' || power === 'disconnecting') return ['running', 'running'];
  if (outcome === 'failed' || outcome === 'unreached') return ['fail', 'idle'];
  if (outcome === 'reached' || power === 'on') return ['pass', 'pass'];
  return ['idle', 'idle'];
}

export const ROW_PROTOCOL_KEYS: Readonly<Record<string, string>> = {
  socks5: 'proxy.row.protocol.socks5',
  https: 'proxy.row.protocol.httpsWindows',
  socks4: 'proxy.row.protocol.socks4Windows',
  http: 'proxy.row.protocol.http',
};
export const MENU_PROTOCOL_KEYS: Readonly<Record<string, string>> = {
  socks5: 'proxy.mode.socks5',
  https: 'proxy.mode.httpsWindows',
  socks4: 'proxy.mode.socks4Windows',
  http: 'proxy.mode.httpConnect',
};

/** "host:port" of the preferred door, an IPv6 host in brackets; null without a preferred door. */
export function endpointText(proxy: Proxy): string | null {
  const door = proxy.doors.find((candidate) => candidate.door === proxy.preferredDoor);
  if (!door) return null;
  const host = proxy.host.includes(':') && !proxy.host.startsWith('[') ? `[${proxy.host}]` : proxy.host;
  return `${host}:${door.port}`;
}

const PROTOCOL_WORDS: Readonly<Record<string, readonly string[]>> = {
  socks5: ['socks5', 'socks'],
  http: ['http', 'http connect', 'connect'],
  https: ['https', 'tls', 'connect'],
  socks4: ['socks4', 'socks'],
};

/** Compatibility-decomposed, without combining marks, lower-cased for the locale and trimmed. */
export function foldText(text: string, locale: string): string {
  return text.normalize('NFKD').replace(/\p{M}/gu, '').toLocaleLowerCase(locale).trim();
}

export function matchesSearch(proxy: Proxy, query: string, locale: string): boolean {
  const needle = foldText(query, locale);
  if (needle === '') return true;
  const haystacks = [
    proxy.displayName,
    proxy.host,
    ...proxy.doors.map((door) => String(door.port)),
    ...proxy.doors.flatMap((door) => PROTOCOL_WORDS[door.door] ?? []),
    endpointText(proxy) ?? '',
  ];
  return haystacks.some((text) => foldText(text, locale).includes(needle));
}

export type ExpiryText = { readonly key: string; readonly when?: number; readonly alarming: boolean };

export function rowExpiry(expiry: ProxyExpiry): ExpiryText {
  const at = expiry.expiresAt === null ? null : Date.parse(expiry.expiresAt);
  if (expiry.state === 'expired') return { key: 'proxy.row.expired', alarming: true };
  if (expiry.state === 'expiring_soon') return { key: 'proxy.row.expiresSoon', alarming: true };
  if (expiry.state !== 'valid' || at === null || !Number.isFinite(at)) return { key: 'proxy.row.expiryUnknown', alarming: false };
  return { key: 'proxy.row.expires', when: at, alarming: false };
}

const JOURNAL_ACTIONS: ReadonlySet<string> = new Set([
  'import',
  'forget',
  'rename',
  'connect',
  'rotate',
  'share',
  'set_door',
  'mint_manifest',
  'edit',
  'check',
]);
const camel = (word: string) => word.replace(/_([a-z0-9])/g, (_match, letter: string) => letter.toUpperCase());
export const journalActionKey = (action: string) => (JOURNAL_ACTIONS.has(action) ? `proxy.journal.action.${camel(action)}` : null);

export const JOURNAL_CODE_KEYS: Readonly<Record<string, string>> = {
  access_expired: 'proxy.reason.accessExpired',
  connect_refused: 'proxy.journal.code.connectRefused',
  rotation_url_unavailable: 'proxy.journal.code.rotationUrlUnavailable',
  rotation_unreachable: 'proxy.journal.code.rotationUnreachable',
  unknown_access: 'proxy.journal.code.unknownAccess',
  storage_read_only: 'proxy.failure.storeUnavailable',
  too_many: 'proxy.journal.code.tooMany',
  invalid_record: 'proxy.journal.code.invalidRecord',
  unexpected: 'proxy.reason.other',
  not_configured: 'proxy.rotation.verdictUnknown.notMeasured',
  offline: 'proxy.rotation.error.offline',
  proxy_refused: 'proxy.rotation.error.refused',
  timed_out: 'proxy.rotation.error.transportTimeout',
  unexpected_body: 'proxy.journal.code.unexpectedBody',
  cancelled: 'proxy.rotation.cancelled',
  skipped: 'proxy.rotation.verdictUnknown.probeSkipped',
};

/** The journal rows as copied: time, action, outcome, then the code and count when they say something. */
export function journalCopyText(entries: readonly ProxyJournalEntry[]): string {
  return entries
    .map((entry) =>
      [
        entry.at,
        entry.action,
        entry.outcome,
        entry.code ? `code=${entry.code}` : null,
        entry.count !== null && entry.count > 0 ? `count=${entry.count}` : null,
      ]
        .filter((field): field is string => field !== null)
        .join(' '),
    )
    .join('\n');
}

export const noticeKey = (kind: string) => (proxyImportNotices.has(kind) ? `proxy.import.notice.${camel(kind)}` : null);
export const reasonKey = (reason: string) => (proxyLinkFindings.has(reason) ? `proxy.import.reason.${camel(reason)}` : null);

/** The rotation address without what may carry its key (user, path, query, fragment): scheme and host only. */
export function redactedRotationUrl(url: string): string {
  try {
    const parsed = new URL(url);
    return `${parsed.protocol}//${parsed.host}/…`;
  } catch {
    return '';
  }
}

/** The settings hub's line for the proxies: the power of the one in use, how many there are, and its endpoint. */
export function hubProxySummary(
  proxies: readonly Proxy[],
  loaded: boolean,
  connection: ConnectionSlice,
): { power: ProxyPower; count: number; endpoint: string | null } | null {
  if (!loaded) return null;
  const current = proxies.find((proxy) => proxyLocationId(proxy) === connection.locationId);
  const power = current ? proxyPower(current, connection) : 'off';
  return { power, count: proxies.length, endpoint: current && power === 'on' ? endpointText(current) : null };
}
