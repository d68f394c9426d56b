// The engine's split-tunnel records as the store keeps them, read from its loosely typed answers.
import { splitTunnelModes } from '../../services/catalogue';
import { bool, known, list, num, row, text, type Row } from './values';

export type SplitMode = 'off' | 'only_listed' | 'bypass';
export type ConfigSource = 'cloud' | 'local';

export interface Matcher {
  readonly kind: string;
  readonly value: string;
  readonly display: string;
}

export interface SplitConfig {
  readonly id: string;
  readonly source: ConfigSource;
  readonly name: string;
  readonly description: string | null;
  readonly revision: number;
  readonly matcherCount: number;
  readonly enabled: boolean;
  readonly withdrawn: boolean;
  readonly degraded: boolean;
  readonly unknownKindCount: number;
  readonly matchers: readonly Matcher[];
}

export interface SplitLimits {
  readonly maximumMatchersPerConfig: number;
  readonly maximumEffectiveMatchers: number;
  readonly maximumEnabledCloudConfigs: number;
  readonly maximumEnabledLocalConfigs: number;
  readonly maximumStoredLocalConfigs: number;
  readonly maximumConfigPayloadBytes: number;
}

export interface Assignment {
  readonly mode: string;
  readonly cloud: readonly string[];
  readonly local: readonly string[];
}

/** The status members of the engine's `splitTunnel` record; an absent one keeps what the store had. */
export interface SplitStatus {
  readonly mode: SplitMode;
  readonly effectiveMode: SplitMode;
  readonly effectiveReason: string | null;
  readonly generation: number;
  readonly ruleSetGeneration: number;
  readonly featureAvailable: boolean;
  readonly engineSupported: boolean;
  readonly appMatchingSupported: boolean;
  readonly effectiveMatcherCount: number;
  readonly enabledCloudCount: number;
  readonly degradedCount: number;
  readonly catalogStale: boolean;
  readonly catalogFetchedAt: string | null;
  readonly syncPending: boolean;
}

export interface ScanZone {
  readonly zone: string;
  readonly names: readonly string[];
  readonly count: number;
  readonly tunneled: boolean;
  readonly covered: boolean;
  readonly exactOnly: boolean;
  readonly broader: string | null;
}

export interface SavedScan {
  readonly id: string;
  readonly name: string;
  readonly savedAt: string;
  readonly startedAt: string;
  readonly windowSeconds: number;
  readonly zoneCount: number;
  readonly dropped: number;
}

export interface Verdict {
  readonly name: string;
  readonly check: string;
  readonly route: string;
  readonly reason: string | null;
  readonly intercepted: boolean | null;
}

export interface ShareRecord {
  readonly configId: string;
  readonly name: string;
  readonly link: string;
  readonly fileName: string;
  readonly matcherCount: number;
  readonly appRuleCount: number;
  readonly qrSize: number;
  readonly qrModules: string;
}

export interface ImportPreview {
  readonly accepted: boolean;
  readonly refused: string | null;
  readonly payload: string;
  readonly name: string;
  readonly description: string;
  readonly matcherCount: number;
  readonly appRuleCount: number;
  readonly matchers: readonly Matcher[];
  readonly truncated: boolean;
}

export interface RunningApp {
  readonly name: string;
  readonly title: string | null;
  readonly instances: number;
}

export const NO_LIMITS: SplitLimits = Object.freeze({
  maximumMatchersPerConfig: 0,
  maximumEffectiveMatchers: 0,
  maximumEnabledCloudConfigs: 0,
  maximumEnabledLocalConfigs: 0,
  maximumStoredLocalConfigs: 0,
  maximumConfigPayloadBytes: 0,
});

export const isSplitMode = (value: unknown): value is SplitMode => splitTunnelModes.has(value);

const count = (value: unknown, fallback = 0) => num(value) ?? fallback;
const ids = (value: unknown) => list(value).filter((id): id is string => typeof id === 'string');

export function matcher(value: unknown): Matcher {
  const record = row(value);
  const matcherValue = text(record.value) ?? '';
  return { kind: text(record.kind) ?? '', value: matcherValue, display: text(record.display) || matcherValue };
}

export const matchers = (value: unknown): Matcher[] => list(value).map(matcher);

export function config(value: unknown): SplitConfig {
  const record = row(value);
  const rules = matchers(record.matchers);
  return {
    id: text(record.id) ?? '',
    source: record.source === 'cloud' ? 'cloud' : 'local',
    name: text(record.name) ?? '',
    description: text(record.description),
    revision: count(record.revision),
    matcherCount: count(record.matcherCount, rules.length),
    enabled: bool(record.enabled),
    withdrawn: bool(record.withdrawn),
    degraded: bool(record.degraded),
    unknownKindCount: count(record.unknownKindCount),
    matchers: rules,
  };
}

export function limits(value: unknown): SplitLimits {
  const record = row(value);
  const read = (key: keyof SplitLimits) => count(record[key]);
  return {
    maximumMatchersPerConfig: read('maximumMatchersPerConfig'),
    maximumEffectiveMatchers: read('maximumEffectiveMatchers'),
    maximumEnabledCloudConfigs: read('maximumEnabledCloudConfigs'),
    maximumEnabledLocalConfigs: read('maximumEnabledLocalConfigs'),
    maximumStoredLocalConfigs: read('maximumStoredLocalConfigs'),
    maximumConfigPayloadBytes: read('maximumConfigPayloadBytes'),
  };
}

export function assignment(value: unknown): Assignment {
  const record = row(value);
  return { mode: text(record.mode) ?? '', cloud: ids(record.cloud), local: ids(record.local) };
}

/**
 * The status read over `current`: members the record lacks, or carries with the wrong type, stay as they were;
 * so does a mode this client does not know.
 */
export function status(value: unknown, current: SplitStatus): SplitStatus {
  const record: Row = row(value);
  const mode = (key: 'mode' | 'effectiveMode') => known(splitTunnelModes, record[key]) ?? current[key];
  const number = (key: keyof SplitStatus) => num(record[key]) ?? (current[key] as number);
  const flag = (key: keyof SplitStatus) => (typeof record[key] === 'boolean' ? (record[key] as boolean) : (current[key] as boolean));
  const orNull = (key: keyof SplitStatus) => (key in record ? text(record[key]) : (current[key] as string | null));
  return {
    mode: mode('mode'),
    effectiveMode: mode('effectiveMode'),
    effectiveReason: orNull('effectiveReason'),
    generation: number('generation'),
    ruleSetGeneration: number('ruleSetGeneration'),
    featureAvailable: flag('featureAvailable'),
    engineSupported: flag('engineSupported'),
    appMatchingSupported: flag('appMatchingSupported'),
    effectiveMatcherCount: number('effectiveMatcherCount'),
    enabledCloudCount: number('enabledCloudCount'),
    degradedCount: number('degradedCount'),
    catalogStale: flag('catalogStale'),
    catalogFetchedAt: orNull('catalogFetchedAt'),
    syncPending: flag('syncPending'),
  };
}

export function zone(value: unknown): ScanZone {
  const record = row(value);
  return {
    zone: text(record.zone) ?? '',
    names: ids(record.names),
    count: count(record.count),
    tunneled: bool(record.tunneled),
    covered: bool(record.covered),
    exactOnly: bool(record.exactOnly),
    broader: text(record.broader),
  };
}

export const zones = (value: unknown): ScanZone[] => list(value).map(zone);

export function savedScan(value: unknown): SavedScan {
  const record = row(value);
  return {
    id: text(record.id) ?? '',
    name: text(record.name) ?? '',
    savedAt: text(record.savedAt) ?? '',
    startedAt: text(record.startedAt) ?? '',
    windowSeconds: count(record.windowSeconds),
    zoneCount: count(record.zoneCount),
    dropped: count(record.dropped),
  };
}

export function verdict(value: unknown): Verdict {
  const record = row(value);
  return {
    name: text(record.name) ?? '',
    check: text(record.check) ?? 'rule',
    route: text(record.route) ?? '',
    reason: text(record.reason),
    intercepted: typeof record.intercepted === 'boolean' ? record.intercepted : null,
  };
}

export function share(value: unknown): ShareRecord {
  const record = row(value);
  return {
    configId: text(record.configId) ?? '',
    name: text(record.name) ?? '',
    link: text(record.link) ?? '',
    fileName: text(record.fileName) ?? '',
    matcherCount: count(record.matcherCount),
    appRuleCount: count(record.appRuleCount),
    qrSize: count(record.qrSize),
    qrModules: text(record.qrModules) ?? '',
  };
}

export function preview(value: unknown): ImportPreview {
  const record = row(value);
  return {
    accepted: bool(record.accepted),
    refused: text(record.refused),
    payload: text(record.payload) ?? '',
    name: text(record.name) ?? '',
    description: text(record.description) ?? '',
    matcherCount: count(record.matcherCount),
    appRuleCount: count(record.appRuleCount),
    matchers: matchers(record.matchers),
    truncated: bool(record.truncated),
  };
}

export function runningApp(value: unknown): RunningApp | null {
  const record = row(value);
  const name = text(record.name);
  if (!name) return null;
  return { name, title: text(record.title) || null, instances: count(record.instances, 1) };
}
