import type { AppError } from '../app-error';
import { EMPTY_REPORT, sameDoors, type ImportReport, type Proxy } from '../records/proxy';
import type { SliceResult } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';
import type { ProxiesAction, ProxiesSlice } from './proxies';

export interface ImportChoice {
  readonly held: boolean;
  readonly selected: boolean;
  readonly name: string;
}

export type FieldOrder = 'host_first' | 'credentials_first';
export type ImportSource = 'text' | 'file';

export interface ProxyImport {
  readonly text: string;
  readonly report: ImportReport;
  readonly choices: readonly ImportChoice[];
  readonly busy: boolean;
  readonly door: string | null;
  readonly fieldOrder: FieldOrder | null;
  readonly error: AppError | null;
  readonly source: ImportSource;
}

export const EMPTY_IMPORT: ProxyImport = {
  text: '',
  report: EMPTY_REPORT,
  choices: [],
  busy: false,
  door: null,
  fieldOrder: null,
  error: null,
  source: 'text',
};

export const reportImportable = (report: ImportReport) =>
  report.question === null && report.inputFailure === null && report.candidates.length > 0;

export interface ImportEntry {
  readonly index: number;
  readonly candidate: ImportReport['candidates'][number];
  readonly choice: ImportChoice;
}

const entries = (draft: ProxyImport): ImportEntry[] =>
  draft.report.candidates.flatMap((candidate, index) => {
    const choice = draft.choices[index];
    return choice ? [{ index, candidate, choice }] : [];
  });
export const freshPicks = (draft: ProxyImport) => entries(draft).filter((entry) => !entry.choice.held);
export const heldPicks = (draft: ProxyImport) => entries(draft).filter((entry) => entry.choice.held);
export const pickedCount = (draft: ProxyImport) => freshPicks(draft).filter((entry) => entry.choice.selected).length;
export const allPicked = (draft: ProxyImport) => freshPicks(draft).every((entry) => entry.choice.selected);
export const canCommitImport = (draft: ProxyImport) => reportImportable(draft.report) && pickedCount(draft) > 0;

/** An edited name as it is sent: control characters out, trimmed, at most 80 characters. */
export function cleanImportName(name: string): string {
  // eslint-disable-next-line no-control-regex
  return [...name.replace(/[\u0000-\u001f\u007f]/g, '').trim()].slice(0, 80).join('');
}

function choicesFor(report: ImportReport, stored: readonly Proxy[]): ImportChoice[] {
  return report.candidates.map((candidate) => {
    const host = candidate.host.toLowerCase();
    const held = stored.some((proxy) => proxy.host.toLowerCase() === host && sameDoors(proxy.doors, candidate.doors));
    return { held, selected: !held, name: candidate.name };
  });
}

/** The stored proxies with the filed ones in: replacing those with the same ids, the others appended. */
function merged(stored: readonly Proxy[], filed: readonly Proxy[]): Proxy[] {
  const list = stored.map((proxy) => filed.find((other) => other.id === proxy.id) ?? proxy);
  for (const proxy of filed) if (!stored.some((other) => other.id === proxy.id)) list.push(proxy);
  return list;
}

function preview(draft: ProxyImport, source: ImportSource): Effect {
  return { kind: 'proxy.import', text: draft.text, commit: false, door: draft.door, fieldOrder: draft.fieldOrder, source };
}

type Result = SliceResult<ProxiesSlice>;
const result = (slice: ProxiesSlice, effects: readonly Effect[] = NO_EFFECTS): Result => ({ slice, effects });

/** The import's steps; `withList` stores a new list of proxies as the slice does. */
export function importStep(
  slice: ProxiesSlice,
  a: ProxiesAction,
  withList: (slice: ProxiesSlice, proxies: readonly Proxy[]) => ProxiesSlice,
): Result | null {
  const draft = slice.import;
  const withDraft = (next: ProxyImport, effects: readonly Effect[] = NO_EFFECTS) => result({ ...slice, import: next }, effects);
  switch (a.type) {
    case 'proxy.importOpened':
      return withDraft(EMPTY_IMPORT);
    case 'proxy.importClosed':
      return draft === null ? result(slice) : result({ ...slice, import: null });
    case 'proxy.importFileRequested':
      return result(slice, [{ kind: 'proxy.openFile' }]);
  }
  // What the engine filed is stored even when the route was left while it worked.
  if (a.type === 'proxy.importCommitted' && a.filed.length > 0)
    return result({ ...withList(slice, merged(slice.proxies, a.filed)), import: null });
  if (draft === null) return result(slice);
  switch (a.type) {
    case 'proxy.importTextChanged':
      return withDraft({
        ...draft,
        text: a.text,
        report: EMPTY_REPORT,
        choices: [],
        door: null,
        fieldOrder: null,
        error: null,
        source: 'text',
      });
    case 'proxy.importFileRead': {
      const next: ProxyImport = { ...EMPTY_IMPORT, text: a.text, source: 'file', busy: true };
      return withDraft(next, [preview(next, 'file')]);
    }
    case 'proxy.importFileUnreadable':
      return withDraft({ ...draft, report: { ...EMPTY_REPORT, inputFailure: a.failure }, choices: [], busy: false });
    case 'proxy.importPreviewRequested': {
      const next = { ...draft, text: a.text, busy: true, error: null };
      return withDraft(next, [preview(next, next.source)]);
    }
    case 'proxy.importAnswered': {
      const next = { ...draft, door: a.door, fieldOrder: a.fieldOrder, busy: true, error: null };
      return withDraft(next, [preview(next, next.source)]);
    }
    case 'proxy.importPreviewed':
      return withDraft({ ...draft, report: a.report, choices: choicesFor(a.report, slice.proxies), busy: false, error: null });
    case 'proxy.importCommitRequested': {
      if (draft.busy || !canCommitImport(draft)) return result(slice);
      const picks = freshPicks(draft).filter((entry) => entry.choice.selected);
      return withDraft({ ...draft, busy: true, error: null }, [
        {
          kind: 'proxy.importSelected',
          text: a.text,
          door: draft.door,
          fieldOrder: draft.fieldOrder,
          source: draft.source,
          picks: picks.map((entry) => entry.index),
          names: picks.map((entry) => (entry.choice.name === entry.candidate.name ? '' : cleanImportName(entry.choice.name))),
        },
      ]);
    }
    case 'proxy.importCommitted': {
      const sameHosts =
        a.report.candidates.length === draft.report.candidates.length &&
        a.report.candidates.every((candidate, index) => candidate.host === draft.report.candidates[index]!.host);
      return withDraft({
        ...draft,
        busy: false,
        report: a.report,
        choices: sameHosts ? draft.choices : choicesFor(a.report, slice.proxies),
      });
    }
    case 'proxy.importFailed':
      return withDraft({ ...draft, busy: false, error: a.error });
    case 'proxy.importPickToggled':
    case 'proxy.importNameChanged': {
      const choice = draft.choices[a.index];
      if (draft.busy || !choice || choice.held) return result(slice);
      const changed = a.type === 'proxy.importPickToggled' ? { ...choice, selected: a.selected } : { ...choice, name: a.name };
      return withDraft({ ...draft, choices: draft.choices.map((other, index) => (index === a.index ? changed : other)) });
    }
    case 'proxy.importAllPicked':
      if (draft.busy) return result(slice);
      return withDraft({ ...draft, choices: draft.choices.map((choice) => (choice.held ? choice : { ...choice, selected: a.selected })) });
    default:
      return null;
  }
}
