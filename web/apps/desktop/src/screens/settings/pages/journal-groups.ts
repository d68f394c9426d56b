import type { LogLine } from '../../../store/slices/logs';

export interface JournalGroup {
  readonly key: string;
  readonly count: number;
  readonly latest: LogLine;
  /** Each time stamp with how often it occurs, newest first. */
  readonly times: readonly { readonly at: string; readonly count: number }[];
}

/** The visible lines grouped by equal severity, source, protocol and message, the most frequent first. */
export function journalGroups(lines: readonly LogLine[]): JournalGroup[] {
  const groups = new Map<string, { lines: LogLine[] }>();
  for (const line of lines) {
    const key = JSON.stringify([line.severity, line.tab, line.protocol, line.message]);
    const group = groups.get(key);
    if (group) group.lines.push(line);
    else groups.set(key, { lines: [line] });
  }
  return [...groups.entries()]
    .map(([key, { lines: members }]) => {
      const latest = members.reduce((best, line) => (line.at > best.at ? line : best));
      const counts = new Map<string, number>();
      for (const line of members) counts.set(line.at, (counts.get(line.at) ?? 0) + 1);
      const times = [...counts.entries()].map(([at, count]) => ({ at, count })).sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
      return { key, count: members.length, latest, times };
    })
    .sort((a, b) => b.count - a.count || (a.latest.at < b.latest.at ? 1 : a.latest.at > b.latest.at ? -1 : 0));
}

/** A row's message: cut before " endpoint=" when that occurs after its start, so addresses stay out of the list. */
export function shortMessage(message: string): string {
  const at = message.indexOf(' endpoint=');
  return at > 0 ? message.slice(0, at) : message;
}

/** A journal time as 24-hour clock time with seconds, or the text itself when it is not a time. */
export function clockTime(at: string, locale: string): string {
  const date = new Date(at);
  if (Number.isNaN(date.getTime())) return at;
  return new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' }).format(date);
}
