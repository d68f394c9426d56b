import type { NoticeItem, NotificationsSlice } from '../../../store/slices/notifications';

export type BoardEntry =
  | { readonly kind: 'update'; readonly key: string; readonly version: string; readonly at: number | null }
  | { readonly kind: 'notice'; readonly key: string; readonly item: NoticeItem; readonly at: number };

export interface BoardDay {
  /** Local midnight of the day, or null for the undated entries. */
  readonly day: number | null;
  readonly entries: readonly BoardEntry[];
}

const localDay = (at: number) => {
  const date = new Date(at);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
};

/** Every announcement and, with an update available, its entry (dated only by a receipt for that very
 *  version), newest first and grouped by local calendar day; undated entries last. */
export function boardDays(slice: NotificationsSlice, updateVersion: string | null): BoardDay[] {
  const entries: BoardEntry[] = slice.items.map((item) => ({ kind: 'notice', key: item.id, item, at: item.publishedAtUnixMs }));
  if (updateVersion) {
    const receipt = slice.updateReceipt?.version === updateVersion ? slice.updateReceipt.at : null;
    entries.push({ kind: 'update', key: `update.${updateVersion}`, version: updateVersion, at: receipt });
  }
  const dated = entries.filter((entry) => entry.at !== null).sort((a, b) => b.at! - a.at!);
  const days: BoardDay[] = [];
  for (const entry of dated) {
    const day = localDay(entry.at!);
    const last = days.at(-1);
    if (last && last.day === day) (last.entries as BoardEntry[]).push(entry);
    else days.push({ day, entries: [entry] });
  }
  const undated = entries.filter((entry) => entry.at === null);
  if (undated.length > 0) days.push({ day: null, entries: undated });
  return days;
}

/** A day heading: today or yesterday with the date, else the date, with the year when not this year's. */
export function dayHeading(day: number, now: number, locale: string): { key: 'common.today' | 'common.yesterday' | null; date: string } {
  const today = localDay(now);
  const yesterday = localDay(today - 12 * 3600 * 1000);
  const sameYear = new Date(day).getFullYear() === new Date(now).getFullYear();
  const date = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long', ...(sameYear ? {} : { year: 'numeric' }) }).format(day);
  return { key: day === today ? 'common.today' : day === yesterday ? 'common.yesterday' : null, date };
}
