// The keys of what the split-tunnel screens say about engine values: modes, rule kinds, issues, reasons.
import type { Matcher } from '../../store/records/split-tunnel';

export interface ModeLook {
  readonly mode: 'off' | 'only_listed' | 'bypass';
  readonly title: string;
  readonly explainer: string;
  readonly icon: string;
}

export const MODES: readonly ModeLook[] = [
  {
    mode: 'off',
    title: 'settings.splitTunnel.mode.off',
    explainer: 'settings.splitTunnel.mode.off.explainer',
    icon: 'shield.lefthalf.filled',
  },
  {
    mode: 'only_listed',
    title: 'settings.splitTunnel.mode.onlyListed',
    explainer: 'settings.splitTunnel.mode.onlyListed.explainer',
    icon: 'arrow.triangle.branch',
  },
  {
    mode: 'bypass',
    title: 'settings.splitTunnel.mode.bypass',
    explainer: 'settings.splitTunnel.mode.bypass.explainer',
    icon: 'arrow.uturn.forward',
  },
];

export const modeLook = (mode: string): ModeLook | null => MODES.find((look) => look.mode === mode) ?? null;

const KIND_NAMES: Readonly<Record<string, string>> = {
  domain_exact: 'settings.splitTunnel.kind.domainExact',
  domain_suffix: 'settings.splitTunnel.kind.domainSuffix',
  ip: 'settings.splitTunnel.kind.ip',
  cidr: 'settings.splitTunnel.kind.cidr',
  app: 'settings.splitTunnel.kind.app',
  android_package: 'settings.splitTunnel.kind.androidPackage',
};

/** The key of a rule kind's name, or null for a kind this client does not know (it shows itself). */
export const kindNameKey = (kind: string): string | null => KIND_NAMES[kind] ?? null;

export type RuleGroup = 'domains' | 'addresses' | 'programs';

export function ruleGroup(kind: string): RuleGroup {
  if (kind === 'app' || kind === 'android_package') return 'programs';
  if (kind === 'ip' || kind === 'cidr') return 'addresses';
  return 'domains';
}

export const GROUP_ICONS: Readonly<Record<RuleGroup, string>> = { domains: 'globe', addresses: 'network', programs: 'app.badge' };

export const isDomainKind = (kind: string | null) => kind === 'domain_exact' || kind === 'domain_suffix';

const ISSUES: Readonly<Record<string, string>> = {
  empty: 'settings.splitTunnel.issue.empty',
  duplicate: 'settings.splitTunnel.issue.duplicate',
  // The store refuses a rule already in the set with this code, before the engine is asked.
  matcher_duplicate: 'settings.splitTunnel.issue.duplicate',
  invalid_domain: 'settings.splitTunnel.issue.invalidDomain',
  invalid_address: 'settings.splitTunnel.issue.invalidAddress',
  not_ascii: 'settings.splitTunnel.issue.notAscii',
  too_long: 'settings.splitTunnel.issue.tooLong',
  unsupported_kind: 'settings.splitTunnel.issue.unsupportedKind',
};

export const issueKey = (code: string) => ISSUES[code] ?? 'settings.splitTunnel.issue.unreadable';

const REASONS: Readonly<Record<string, string>> = {
  kill_switch: 'splitTunnel.effective.killSwitch',
  feature_unavailable: 'splitTunnel.effective.featureUnavailable',
  unsupported_engine: 'splitTunnel.effective.unsupportedEngine',
  no_underlying_dns: 'splitTunnel.effective.noUnderlyingDns',
  no_direct_egress: 'splitTunnel.effective.noDirectEgress',
  degraded: 'splitTunnel.effective.degraded',
  storage_unreadable: 'splitTunnel.effective.storageUnreadable',
  storage_newer: 'splitTunnel.effective.storageNewer',
};

export function reasonKey(reason: string, mode: string): string {
  if (reason === 'empty_rule_set')
    return mode === 'bypass' ? 'settings.splitTunnel.effective.emptyRuleSet.bypass' : 'splitTunnel.effective.emptyRuleSet';
  return REASONS[reason] ?? 'splitTunnel.effective.unknown';
}

const REFUSALS: Readonly<Record<string, string>> = {
  not_a_share: 'settings.splitTunnel.import.failure.notAShare',
  unsupported_version: 'settings.splitTunnel.import.failure.unsupported',
  matcher_kind_unknown: 'settings.splitTunnel.import.failure.unsupported',
  claim_mismatch: 'settings.splitTunnel.import.failure.claimMismatch',
  signed: 'settings.splitTunnel.import.failure.signed',
  too_large: 'settings.splitTunnel.import.failure.tooLarge',
  envelope_payload_too_large: 'settings.splitTunnel.import.failure.tooLarge',
};

export const refusalKey = (code: string) => REFUSALS[code] ?? 'settings.splitTunnel.import.failure.malformed';

/** Rule counts per icon group, for a set's summary. */
export function groupCounts(rules: readonly Matcher[]): [RuleGroup, number][] {
  const counts: Record<RuleGroup, number> = { domains: 0, addresses: 0, programs: 0 };
  for (const rule of rules) counts[ruleGroup(rule.kind)] += 1;
  return (Object.entries(counts) as [RuleGroup, number][]).filter(([, count]) => count > 0);
}

const two = (n: number) => String(Math.max(0, Math.floor(n))).padStart(2, '0');

/** Minutes and seconds, two digits each. */
export const clock = (seconds: number) => ({ minutes: two(seconds / 60), seconds: two(seconds % 60) });

const DAY_MS = 86_400_000;

/** A saved scan's time in the list: today, yesterday or the medium date, then the 24-hour time. */
export function savedTimeLabel(iso: string, now: number, locale: string, today: string, yesterday: string): string {
  const at = Date.parse(iso);
  if (!Number.isFinite(at)) return '';
  const date = new Date(at);
  const startOfToday = new Date(now);
  startOfToday.setHours(0, 0, 0, 0);
  const day =
    at >= startOfToday.getTime()
      ? today
      : at >= startOfToday.getTime() - DAY_MS
        ? yesterday
        : date.toLocaleDateString(locale, { dateStyle: 'medium' });
  return `${day}, ${date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit', hour12: false })}`;
}
