import type { SupportThreadView } from '../../support/view';

const timeAt = (text: string | null) => (text === null ? Number.NaN : Date.parse(text));

/** Open tickets first, then the latest activity first; a missing or unreadable time goes last. */
export function orderThreads(threads: readonly SupportThreadView[]): SupportThreadView[] {
  return [...threads].sort((a, b) => {
    if (a.isOpen !== b.isOpen) return a.isOpen ? -1 : 1;
    const at = timeAt(a.lastEventAt);
    const bt = timeAt(b.lastEventAt);
    if (Number.isNaN(at) || Number.isNaN(bt)) return Number(Number.isNaN(at)) - Number(Number.isNaN(bt));
    return bt - at;
  });
}

function format(at: Date, locale: string, options: Intl.DateTimeFormatOptions, part: 'time' | 'date'): string {
  try {
    return part === 'time' ? at.toLocaleTimeString(locale, options) : at.toLocaleDateString(locale, options);
  } catch {
    return part === 'time' ? at.toLocaleTimeString([], options) : at.toLocaleDateString([], options);
  }
}

const CLOCK = { hour: '2-digit', minute: '2-digit' } as const;

/** Hour and minute of a time in the interface's language; empty when unreadable. */
export function clockTime(text: string, locale: string): string {
  const ms = timeAt(text);
  return Number.isNaN(ms) ? '' : format(new Date(ms), locale, CLOCK, 'time');
}

/** A row's time: hour and minute for today's activity, else day and short month; empty when unreadable. */
export function threadTime(text: string | null, locale: string, now: Date): string {
  const ms = timeAt(text);
  if (Number.isNaN(ms)) return '';
  const at = new Date(ms);
  return at.toDateString() === now.toDateString()
    ? format(at, locale, CLOCK, 'time')
    : format(at, locale, { day: 'numeric', month: 'short' }, 'date');
}

/** The unread badge: the count, "99+" above 99. */
export const unreadBadge = (count: number) => (count > 99 ? '99+' : String(count));
