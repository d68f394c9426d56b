import type { Translate } from '../../i18n';
import type { SessionSlice } from '../../store/slices/session';

export type AccountStage =
  | { readonly kind: 'held'; readonly standing: string }
  | { readonly kind: 'never' }
  | { readonly kind: 'lapsed'; readonly endedAt: number | null }
  | {
      readonly kind: 'active' | 'expiring';
      readonly trial: boolean;
      readonly planName: string | null;
      readonly expiresAt: number | null;
      readonly daysLeft: number | null;
    }
  | { readonly kind: 'unknown' };

const HELD: ReadonlySet<string> = new Set(['pendingDeletion', 'suspended', 'disabled', 'quotaExceeded']);

/** Whole local calendar days from the day of `from` to the day of `to`. */
export function calendarDays(from: number, to: number): number {
  const day = (ms: number) => {
    const date = new Date(ms);
    return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate());
  };
  return Math.round((day(to) - day(from)) / 86_400_000);
}

/** Where the account stands now: what the pass card and the hub's summary show. */
export function accountStage(session: SessionSlice, now: number): AccountStage {
  const standing = session.standing;
  if (standing !== null && HELD.has(standing)) return { kind: 'held', standing };
  if (standing === 'none') return { kind: 'never' };
  if (standing === 'expired') return { kind: 'lapsed', endedAt: session.expiresAtUnixMs };
  if (standing === 'active' || standing === 'trial') {
    const trial = standing === 'trial';
    const expiresAt = session.expiresAtUnixMs;
    if (expiresAt === null) return { kind: 'active', trial, planName: session.planName, expiresAt: null, daysLeft: null };
    if (expiresAt <= now) return { kind: 'lapsed', endedAt: expiresAt };
    const daysLeft = Math.max(0, calendarDays(now, expiresAt));
    return { kind: daysLeft <= 7 ? 'expiring' : 'active', trial, planName: session.planName, expiresAt, daysLeft };
  }
  return { kind: 'unknown' };
}

/** The plan's price in its currency, with no more fraction digits than it needs. */
export function planPrice(priceMinor: number | null, currency: string, locale: string): string {
  if (priceMinor === null) return '';
  try {
    return new Intl.NumberFormat(locale, { style: 'currency', currency, minimumFractionDigits: 0, maximumFractionDigits: 2 }).format(
      priceMinor / 100,
    );
  } catch {
    return `${(priceMinor / 100).toFixed(2)} ${currency}`;
  }
}

export type StageSummary = { readonly text: string; readonly warning: boolean };

/** The settings hub's one line of the account's standing; a warning when the account needs the user's care. */
export function stageSummary(stage: AccountStage, accountId: string | null, t: Translate): StageSummary {
  const days = (left: number) => (left < 1 ? t('account.expiresToday') : t('account.expiresIn', { count: left }));
  switch (stage.kind) {
    case 'never':
      return { text: t('account.status.none'), warning: false };
    case 'lapsed':
      return { text: t('account.status.expired'), warning: true };
    case 'held':
      return { text: t(`account.status.${stage.standing}`), warning: true };
    case 'expiring':
      return { text: days(stage.daysLeft ?? 0), warning: true };
    case 'active': {
      const name = stage.trial ? t('account.status.trial') : (stage.planName ?? t('account.status.active'));
      return { text: stage.daysLeft === null ? name : `${name} · ${days(stage.daysLeft)}`, warning: false };
    }
    case 'unknown':
      return { text: accountId ?? '', warning: false };
  }
}
