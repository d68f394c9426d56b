import { logLevels, logRoutes } from '../../services/catalogue';
import type { Confirmation } from '../shell/notices';
import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import { list, row, text } from '../records/values';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export type Severity = 'debug' | 'info' | 'warning' | 'error';
export type LogTab = 'service' | 'enginePacket' | 'engineStream' | 'app';

export type LogLine = {
  readonly at: string;
  readonly severity: Severity;
  readonly tab: LogTab;
  readonly message: string;
  readonly protocol: string | null;
  readonly route: 'vpn' | 'proxy' | null;
};

export type LogFilter = { readonly source: 'all' | LogTab; readonly protocol?: string | null };

export interface LogsSlice {
  readonly phase: Phase;
  readonly filter: LogFilter;
  readonly lines: readonly LogLine[];
  readonly truncated: boolean;
  readonly available: boolean;
  readonly busy: boolean;
  readonly showDebug: boolean;
  readonly level: 'all' | 'errors' | 'warnings';
  readonly visible: readonly LogLine[];
}

export const initialLogs: LogsSlice = {
  phase: LOADING,
  filter: { source: 'all' },
  lines: [],
  truncated: false,
  available: true,
  busy: false,
  showDebug: false,
  level: 'all',
  visible: [],
};

export type LogsAction =
  | { readonly type: 'logs.refreshRequested' }
  | { readonly type: 'logs.tabSelected'; readonly filter: LogFilter }
  | { readonly type: 'logs.loaded'; readonly lines: readonly LogLine[]; readonly truncated: boolean; readonly available: boolean }
  | { readonly type: 'logs.protocolFilterUnsupported' }
  | { readonly type: 'logs.loadFailed'; readonly error: AppError }
  | { readonly type: 'logs.debugToggled'; readonly show: boolean }
  | { readonly type: 'logs.levelSelected'; readonly level: LogsSlice['level'] }
  | { readonly type: 'logs.copyRequested' | 'logs.clearRequested' | 'logs.clearConfirmed' | 'logs.cleared' }
  | { readonly type: 'logs.saveRequested' };

export type LogsEffect =
  | { readonly kind: 'logs.read'; readonly filter: LogFilter }
  | { readonly kind: 'logs.clear' }
  | { readonly kind: 'logs.copy'; readonly lines: readonly LogLine[] }
  | { readonly kind: 'logs.save'; readonly lines: readonly LogLine[]; readonly locale: string };

const SEVERITY_OF: Readonly<Record<string, Severity>> = { DEBUG: 'debug', INFO: 'info', WARN: 'warning', ERROR: 'error' };
const TAB_OF: Readonly<Record<string, LogTab>> = {
  service: 'service',
  'engine.packet': 'enginePacket',
  'engine.stream': 'engineStream',
  app: 'app',
};
// The engine's source name for each tab: the same table read the other way.
export const SOURCE_OF_TAB = Object.fromEntries(Object.entries(TAB_OF).map(([source, tab]) => [tab, source])) as Readonly<
  Record<LogTab, string>
>;

export function logLine(value: unknown): LogLine {
  const record = row(value);
  const level = text(record.level);
  const source = text(record.source) ?? '';
  const route = text(record.route);
  return {
    at: text(record.at) ?? '',
    severity: logLevels.has(level) ? SEVERITY_OF[level]! : 'info',
    tab: Object.hasOwn(TAB_OF, source) ? TAB_OF[source]! : 'service',
    message: text(record.message) ?? '',
    protocol: text(record.protocol),
    route: logRoutes.has(route) ? route : null,
  };
}

export const logLines = (records: unknown): LogLine[] => list(records).map(logLine);

export function visibleLines(lines: readonly LogLine[], showDebug: boolean, level: LogsSlice['level']): readonly LogLine[] {
  if (level === 'errors') return lines.filter((line) => line.severity === 'error');
  if (level === 'warnings') return lines.filter((line) => line.severity === 'warning');
  return showDebug ? lines : lines.filter((line) => line.severity !== 'debug');
}

/** The copied or saved form: one tab-separated line per log line. */
export const logText = (lines: readonly LogLine[]) =>
  lines.map((line) => [line.at, line.severity.toUpperCase(), line.tab, line.protocol ?? '', line.message].join('\t')).join('\n');

export function logFileName(locale: string, nowUnixMs: number): string {
  const prefix = locale.startsWith('ru') ? 'журнал-ortavo' : 'ortavo-log';
  return `${prefix}-${new Date(nowUnixMs).toISOString().slice(0, 10)}.txt`;
}

const CLEAR: Confirmation = {
  titleKey: 'logs.clear.title',
  messageKey: 'logs.clear.message',
  confirmKey: 'logs.clear.confirm',
  destructive: true,
  confirm: { type: 'logs.clearConfirmed' },
};

const sameFilter = (a: LogFilter, b: LogFilter) => a.source === b.source && (a.protocol ?? null) === (b.protocol ?? null);

type Result = SliceResult<LogsSlice>;

export const logsStep: SliceStep<LogsSlice> = (logs, a) => {
  const same: Result = { slice: logs, effects: NO_EFFECTS };
  const put = (next: LogsSlice, effects: readonly Effect[] = NO_EFFECTS): Result => ({ slice: next, effects });
  switch (a.type) {
    case 'shell.settingsRouteOpened':
      // The journal's page reads the journal as it opens; going to the page already shown reads nothing.
      if (a.route !== 'journal' || (a.onScreen.tab === 'settings' && a.onScreen.settingsRoute === 'journal')) return same;
      return put({ ...logs, busy: true }, [{ kind: 'logs.read', filter: logs.filter }]);
    case 'logs.refreshRequested':
    case 'logs.tabSelected': {
      const filter = a.type === 'logs.tabSelected' ? a.filter : logs.filter;
      const dropped = sameFilter(filter, logs.filter) ? logs : { ...logs, lines: [], visible: [], phase: LOADING, truncated: false };
      return put({ ...dropped, filter, busy: true }, [{ kind: 'logs.read', filter }]);
    }
    case 'logs.loaded': {
      const phase: Phase = !a.available
        ? { kind: 'empty', reason: 'logs.unavailable' }
        : a.lines.length === 0
          ? { kind: 'empty', reason: 'logs.empty' }
          : { kind: 'content' };
      return put({
        ...logs,
        lines: a.lines,
        visible: visibleLines(a.lines, logs.showDebug, logs.level),
        truncated: a.truncated,
        available: a.available,
        busy: false,
        phase,
      });
    }
    case 'logs.protocolFilterUnsupported':
      return put({
        ...logs,
        lines: [],
        visible: [],
        truncated: false,
        busy: false,
        phase: { kind: 'empty', reason: 'logs.protocolUnsupported' },
      });
    case 'logs.loadFailed':
      return put({ ...logs, phase: { kind: 'error', failure: a.error }, busy: false });
    case 'logs.debugToggled':
      if (a.show === logs.showDebug) return same;
      return put({ ...logs, showDebug: a.show, visible: visibleLines(logs.lines, a.show, logs.level) });
    case 'logs.levelSelected':
      if (a.level === logs.level) return same;
      return put({ ...logs, level: a.level, visible: visibleLines(logs.lines, logs.showDebug, a.level) });
    case 'logs.copyRequested':
      return logs.visible.length === 0 ? same : { slice: logs, effects: [{ kind: 'logs.copy', lines: logs.visible }] };
    case 'logs.saveRequested':
      return logs.visible.length === 0 ? same : { slice: logs, effects: [{ kind: 'logs.save', lines: logs.visible, locale: a.locale }] };
    case 'logs.clearRequested':
      if (logs.busy || logs.lines.length === 0) return same;
      return { slice: logs, effects: NO_EFFECTS, shell: { confirmation: CLEAR } };
    case 'logs.clearConfirmed':
      return put({ ...logs, busy: true }, [{ kind: 'logs.clear' }]);
    case 'logs.cleared':
      return put({ ...logs, lines: [], visible: [], truncated: false, busy: false, phase: { kind: 'empty', reason: 'logs.empty' } });
    default:
      return same;
  }
};
