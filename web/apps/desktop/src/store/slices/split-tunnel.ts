import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import {
  NO_LIMITS,
  isSplitMode,
  status as readStatus,
  type Assignment,
  type ImportPreview,
  type Matcher,
  type RunningApp,
  type SavedScan,
  type ScanZone,
  type ShareRecord,
  type SplitConfig,
  type SplitLimits,
  type SplitMode,
  type SplitStatus,
  type Verdict,
} from '../records/split-tunnel';
import { routeName } from '../shell/routes';
import type { CarriedAction } from '../actions';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS } from '../types';

export interface Validation {
  readonly token: number;
  readonly input: string;
  readonly pending: boolean;
  readonly valid: boolean;
  readonly kind: string | null;
  readonly canonicalValue: string | null;
  readonly display: string | null;
  readonly errorCode: string | null;
}

export interface Editor {
  readonly configId: string | null;
  readonly name: string;
  readonly revision: number;
  readonly matchers: readonly Matcher[];
  readonly draft: string;
  readonly draftKind: string | null;
  readonly validation: Validation;
  readonly saving: boolean;
  readonly dirty: boolean;
  readonly error: AppError | null;
  /** Why the last file chosen in the Open dialog added no rule; absent when nothing needs saying. */
  readonly pickNotice?: PickNotice;
}

/** The chosen file is not a program, or the dialog could not be shown. */
export type PickNotice = 'notProgram' | 'failed';

export interface AppPicker {
  readonly loading: boolean;
  readonly filter: string;
  readonly apps: readonly RunningApp[];
  readonly error: AppError | null;
}

export interface Scan {
  readonly saveStatus: 'idle' | 'saving' | 'saved';
  readonly windowSeconds: number;
  readonly running: boolean;
  readonly names: number;
  readonly queries: number;
  readonly remainingSeconds: number;
  readonly dropped: number;
  readonly zones: readonly ScanZone[];
  readonly failure: string | null;
  readonly selected: readonly string[];
}

export interface OpenSavedScan {
  readonly scan: SavedScan;
  readonly zones: readonly ScanZone[];
  readonly selected: readonly string[];
}

export interface SavedScans {
  readonly pendingScanId: string | null;
  readonly loading: boolean;
  readonly scans: readonly SavedScan[];
  readonly open: OpenSavedScan | null;
  readonly failure: AppError | null;
}

export interface DismissedZones {
  readonly scanId: string;
  readonly zones: readonly string[];
}

export interface Review {
  readonly loading: boolean;
  readonly ignored: readonly Matcher[];
  readonly dismissed: readonly DismissedZones[];
  readonly failure: AppError | null;
}

export interface SelfTest {
  readonly running: boolean;
  readonly answered: boolean;
  readonly available: boolean;
  readonly reason: string | null;
  readonly verdicts: readonly Verdict[];
  readonly controls: readonly Verdict[];
  readonly mode: string;
  readonly failure: AppError | null;
}

export interface Share extends ShareRecord {
  readonly loading: boolean;
  readonly error: AppError | null;
}

export interface ImportDraft {
  readonly text: string;
  readonly checking: boolean;
  readonly storing: boolean;
  readonly preview: ImportPreview | null;
  readonly refused: string | null;
  readonly error: AppError | null;
}

/** The program icons known, by normalised name (see `programIconKey`); only images ever get here. */
export type ProgramIcons = Readonly<Record<string, string>>;

/** How a program's name is looked up among the icons: trimmed and lower-cased. */
export const programIconKey = (name: string) => name.trim().toLowerCase();

/** The icon of `name`, or null while there is none. */
export const programIcon = (icons: ProgramIcons, name: string): string | null => {
  const key = programIconKey(name);
  return Object.hasOwn(icons, key) ? icons[key]! : null;
};

export interface SplitTunnelSlice extends SplitStatus {
  readonly phase: Phase;
  readonly supported: boolean;
  readonly configs: readonly SplitConfig[];
  readonly limits: SplitLimits;
  readonly assignments: readonly Assignment[];
  readonly editor: Editor | null;
  readonly appPicker: AppPicker | null;
  readonly pendingDeleteId: string | null;
  readonly toggleInFlight: readonly string[];
  readonly modeRequest: { readonly restore: SplitMode; readonly token: number } | null;
  readonly modeSaveFailed: boolean;
  readonly modeSequence: number;
  readonly validationSequence: number;
  readonly modeSets: { readonly mode: 'only_listed' | 'bypass'; readonly saving: boolean; readonly error: AppError | null } | null;
  readonly selfTest: SelfTest | null;
  readonly savedScans: SavedScans;
  readonly review: Review;
  readonly scan: Scan | null;
  readonly share: Share | null;
  readonly shareSupported: boolean;
  readonly import: ImportDraft | null;
  readonly tunnelPhase: string;
  readonly icons: ProgramIcons;
}

const NO_VALIDATION: Validation = Object.freeze({
  token: 0,
  input: '',
  pending: false,
  valid: false,
  kind: null,
  canonicalValue: null,
  display: null,
  errorCode: null,
});

export const initialSplitTunnel: SplitTunnelSlice = {
  phase: LOADING,
  supported: true,
  mode: 'off',
  effectiveMode: 'off',
  effectiveReason: null,
  generation: 0,
  ruleSetGeneration: 0,
  featureAvailable: false,
  engineSupported: false,
  appMatchingSupported: false,
  effectiveMatcherCount: 0,
  enabledCloudCount: 0,
  degradedCount: 0,
  catalogStale: false,
  catalogFetchedAt: null,
  syncPending: false,
  configs: [],
  limits: NO_LIMITS,
  assignments: [],
  editor: null,
  appPicker: null,
  pendingDeleteId: null,
  toggleInFlight: [],
  modeRequest: null,
  modeSaveFailed: false,
  modeSequence: 0,
  validationSequence: 0,
  modeSets: null,
  selfTest: null,
  savedScans: { pendingScanId: null, loading: false, scans: [], open: null, failure: null },
  review: { loading: false, ignored: [], dismissed: [], failure: null },
  scan: null,
  share: null,
  shareSupported: true,
  import: null,
  tunnelPhase: 'disconnected',
  icons: {},
};

type Failure = { readonly error: AppError };

export type SplitTunnelAction =
  | {
      readonly type: 'splitTunnel.loaded';
      readonly status: unknown;
      readonly limits: SplitLimits;
      readonly configs: readonly SplitConfig[];
      readonly configId: string | null;
      readonly assignments: readonly Assignment[];
    }
  | ({ readonly type: 'splitTunnel.loadFailed' } & Failure)
  | { readonly type: 'splitTunnel.unavailable' }
  | { readonly type: 'splitTunnel.stateChanged'; readonly status: unknown }
  | { readonly type: 'splitTunnel.refreshRequested' }
  | { readonly type: 'splitTunnel.modeRequested'; readonly mode: string }
  | { readonly type: 'splitTunnel.modeNotConfirmed'; readonly token: number }
  | { readonly type: 'splitTunnel.modeSaveFailureDismissed' }
  | { readonly type: 'splitTunnel.configToggled'; readonly configId: string }
  | { readonly type: 'splitTunnel.scanRequested'; readonly windowSeconds: number }
  | {
      readonly type: 'splitTunnel.scanProgressed';
      readonly watching: boolean;
      readonly names: number;
      readonly queries: number;
      readonly remainingSeconds: number;
      readonly dropped: number;
    }
  | { readonly type: 'splitTunnel.scanStopRequested' }
  | { readonly type: 'splitTunnel.scanFinished'; readonly zones: readonly ScanZone[]; readonly dropped: number }
  | { readonly type: 'splitTunnel.scanFailed'; readonly safeCode: string | null }
  | { readonly type: 'splitTunnel.scanZoneToggled'; readonly zone: string }
  | { readonly type: 'splitTunnel.scanZonesAccepted' }
  | { readonly type: 'splitTunnel.scanDismissed' }
  | { readonly type: 'splitTunnel.scanSaveRequested'; readonly name: string }
  | { readonly type: 'splitTunnel.scanSaveCompleted'; readonly saved: boolean }
  | { readonly type: 'splitTunnel.createRequested' }
  | { readonly type: 'splitTunnel.editorOpened'; readonly configId: string }
  | { readonly type: 'splitTunnel.editorClosed' }
  | { readonly type: 'splitTunnel.nameChanged'; readonly name: string }
  | { readonly type: 'splitTunnel.draftChanged'; readonly value: string }
  | { readonly type: 'splitTunnel.ruleKindChanged'; readonly kind: string }
  | {
      readonly type: 'splitTunnel.draftValidated';
      readonly token: number;
      readonly validation: Omit<Validation, 'token' | 'input' | 'pending'>;
    }
  | { readonly type: 'splitTunnel.ruleAdded' }
  | { readonly type: 'splitTunnel.ruleRemoved'; readonly kind: string; readonly value: string }
  | { readonly type: 'splitTunnel.appPickerRequested' }
  | { readonly type: 'splitTunnel.appsLoaded'; readonly apps: readonly RunningApp[] }
  | ({ readonly type: 'splitTunnel.appsFailed' } & Failure)
  | { readonly type: 'splitTunnel.appPickerFilterChanged'; readonly filter: string }
  | { readonly type: 'splitTunnel.appPickerDismissed' }
  | { readonly type: 'splitTunnel.appPicked'; readonly name: string }
  | { readonly type: 'splitTunnel.programFileRequested' }
  | { readonly type: 'splitTunnel.programFileRefused'; readonly notice: PickNotice }
  | { readonly type: 'splitTunnel.saveRequested' }
  | { readonly type: 'splitTunnel.saved' }
  | ({ readonly type: 'splitTunnel.saveFailed' } & Failure)
  | { readonly type: 'splitTunnel.deleteRequested'; readonly configId: string }
  | { readonly type: 'splitTunnel.deleteConfirmed'; readonly configId: string }
  | { readonly type: 'splitTunnel.shareRequested'; readonly configId: string }
  | { readonly type: 'splitTunnel.shareLoaded'; readonly share: ShareRecord }
  | ({ readonly type: 'splitTunnel.shareFailed' } & Failure)
  | { readonly type: 'splitTunnel.shareUnavailable' }
  | { readonly type: 'splitTunnel.shareDismissed' }
  | { readonly type: 'splitTunnel.shareCopyRequested' }
  | { readonly type: 'splitTunnel.shareSaveRequested' }
  | { readonly type: 'splitTunnel.importOpened'; readonly text: string | null }
  | { readonly type: 'splitTunnel.importClosed' }
  | { readonly type: 'splitTunnel.importTextChanged'; readonly text: string }
  | { readonly type: 'splitTunnel.importFileRequested' }
  | { readonly type: 'splitTunnel.importPreviewed'; readonly text: string; readonly preview: ImportPreview }
  // `text` is the text checked; a failure without one (the Open dialog's) is the open import's.
  | ({ readonly type: 'splitTunnel.importPreviewFailed'; readonly text?: string } & Failure)
  | { readonly type: 'splitTunnel.importConfirmed' }
  | ({ readonly type: 'splitTunnel.importFailed' } & Failure)
  | { readonly type: 'splitTunnel.modeSetsOpened'; readonly mode: string }
  | { readonly type: 'splitTunnel.modeSetsClosed' }
  | { readonly type: 'splitTunnel.modeSetToggled'; readonly configId: string }
  | ({ readonly type: 'splitTunnel.modeSetsFailed' } & Failure)
  | { readonly type: 'splitTunnel.selfTestRequested' }
  | {
      readonly type: 'splitTunnel.selfTested';
      readonly available: boolean;
      readonly reason: string | null;
      readonly verdicts: readonly Verdict[];
      readonly controls: readonly Verdict[];
    }
  | ({ readonly type: 'splitTunnel.selfTestFailed' } & Failure)
  | { readonly type: 'splitTunnel.savedScansRequested' }
  | { readonly type: 'splitTunnel.savedScansLoaded'; readonly scans: readonly SavedScan[] }
  | ({ readonly type: 'splitTunnel.savedScansFailed' } & Failure)
  | { readonly type: 'splitTunnel.savedScanOpened'; readonly scanId: string }
  | { readonly type: 'splitTunnel.savedScanLoaded'; readonly scan: SavedScan; readonly zones: readonly ScanZone[] }
  | { readonly type: 'splitTunnel.savedScanClosed' }
  | { readonly type: 'splitTunnel.savedScanZoneToggled'; readonly zone: string }
  | { readonly type: 'splitTunnel.savedScanZonesAccepted' }
  | { readonly type: 'splitTunnel.savedScanDeleteRequested'; readonly scanId: string }
  | {
      readonly type: 'splitTunnel.savedScanWriteFinished';
      readonly scanId: string;
      readonly error: AppError | null;
      readonly dismissedZone?: string;
    }
  | { readonly type: 'splitTunnel.reviewRequested' }
  | { readonly type: 'splitTunnel.reviewLoaded'; readonly ignored: readonly Matcher[]; readonly dismissed: readonly DismissedZones[] }
  | ({ readonly type: 'splitTunnel.reviewFailed' } & Failure)
  | { readonly type: 'splitTunnel.unignoreRequested'; readonly kind: string; readonly value: string }
  | { readonly type: 'splitTunnel.zoneDismissRequested'; readonly scanId: string; readonly zone: string }
  | { readonly type: 'splitTunnel.zoneRestoreRequested'; readonly scanId: string; readonly zone: string }
  // A view shows these programs; `remember` asks the host to keep the paths it finds (the rules of the set edited).
  | { readonly type: 'splitTunnel.iconsWanted'; readonly names: readonly string[]; readonly remember: boolean }
  | { readonly type: 'splitTunnel.iconsChanged'; readonly icons: ProgramIcons };

type StoredSet = {
  readonly configId: string | null;
  readonly name: string;
  readonly revision: number;
  readonly matchers: readonly Matcher[];
  readonly baseGeneration: number;
};

export type SplitTunnelEffect =
  | { readonly kind: 'splitTunnel.pickProgramFile' }
  | { readonly kind: 'splitTunnel.load'; readonly configId: string | null }
  | { readonly kind: 'splitTunnel.revalidate'; readonly configId: string | null }
  | { readonly kind: 'splitTunnel.setMode'; readonly mode: string; readonly baseGeneration: number }
  | { readonly kind: 'splitTunnel.awaitMode'; readonly token: number }
  | {
      readonly kind: 'splitTunnel.setEnabled';
      readonly scope: string;
      readonly configId: string;
      readonly enabled: boolean;
      readonly baseGeneration: number;
    }
  | ({ readonly kind: 'splitTunnel.store'; readonly savedScanId?: string } & StoredSet)
  | { readonly kind: 'splitTunnel.delete'; readonly configId: string; readonly baseGeneration: number }
  | { readonly kind: 'splitTunnel.validate'; readonly matcherKind: string | null; readonly value: string; readonly token: number }
  | { readonly kind: 'splitTunnel.loadApps' }
  | { readonly kind: 'splitTunnel.scanStart'; readonly windowSeconds: number; readonly ignored: readonly Matcher[] }
  | { readonly kind: 'splitTunnel.scanPoll' }
  | { readonly kind: 'splitTunnel.scanStop' }
  | { readonly kind: 'splitTunnel.saveScan'; readonly name: string }
  | { readonly kind: 'splitTunnel.savedScans' }
  | { readonly kind: 'splitTunnel.readScan'; readonly scanId: string }
  | { readonly kind: 'splitTunnel.deleteScan'; readonly scanId: string }
  | { readonly kind: 'splitTunnel.review' }
  | {
      readonly kind: 'splitTunnel.setReview';
      readonly action: 'unignore' | 'dismiss' | 'restore';
      readonly matcher: Matcher | null;
      readonly scanId: string;
      readonly zone: string;
    }
  | {
      readonly kind: 'splitTunnel.setAssignments';
      readonly modes: readonly Assignment[];
      readonly baseGeneration: number;
    }
  | { readonly kind: 'splitTunnel.selfTest' }
  | { readonly kind: 'splitTunnel.export'; readonly configId: string }
  | { readonly kind: 'splitTunnel.preview'; readonly text: string }
  | { readonly kind: 'splitTunnel.import'; readonly payload: string; readonly baseGeneration: number }
  | { readonly kind: 'splitTunnel.copyLink'; readonly link: string }
  | { readonly kind: 'splitTunnel.saveShare'; readonly fileName: string; readonly link: string }
  | { readonly kind: 'splitTunnel.openShareFile' }
  | { readonly kind: 'splitTunnel.askIcons'; readonly names: readonly string[]; readonly remember: boolean };

type Result = SliceResult<SplitTunnelSlice>;

const same = (slice: SplitTunnelSlice): Result => ({ slice, effects: NO_EFFECTS });
const next = (slice: SplitTunnelSlice, ...effects: SplitTunnelEffect[]): Result => ({ slice, effects });

const toggled = (items: readonly string[], item: string) => (items.includes(item) ? items.filter((x) => x !== item) : [...items, item]);
const without = (items: readonly string[], item: string) => items.filter((x) => x !== item);
const isBlank = (value: string) => value.trim() === '';

// ---- selectors ----

export const modeChanging = (s: SplitTunnelSlice) => s.modeRequest !== null;
export const displayedMode = (s: SplitTunnelSlice) => s.modeRequest?.restore ?? s.mode;
export const modeDiverges = (s: SplitTunnelSlice) => s.mode !== s.effectiveMode || s.effectiveReason !== null;
export const configById = (s: SplitTunnelSlice, id: string | null) => (id === null ? null : (s.configs.find((c) => c.id === id) ?? null));
export const toggleBusy = (s: SplitTunnelSlice, id: string) => s.toggleInFlight.includes(id);
export const canSaveEditor = (s: SplitTunnelSlice) => s.editor !== null && !s.editor.saving && !isBlank(s.editor.name);
export const hasMatcher = (rules: readonly Matcher[], kind: string, value: string) =>
  rules.some((m) => m.kind === kind && m.value === value);
export const scanReviewable = (scan: Scan | null) => scan !== null && !scan.running && scan.failure === null;
export const scanHasSelection = (scan: Scan | null) => scan !== null && scan.selected.length > 0;

const NO_ASSIGNMENT = (mode: string): Assignment => ({ mode, cloud: [], local: [] });

export const assignmentFor = (s: SplitTunnelSlice, mode: string): Assignment =>
  s.assignments.find((a) => a.mode === mode) ?? NO_ASSIGNMENT(mode);

/** The sets a mode uses: without assignments the enabled sets for the current mode only; with them, its own list. */
export function setsForMode(s: SplitTunnelSlice, mode: string): SplitConfig[] {
  if (s.assignments.length === 0) return mode === s.mode ? s.configs.filter((c) => c.enabled) : [];
  const assigned = assignmentFor(s, mode);
  return s.configs.filter((c) => (c.source === 'cloud' ? assigned.cloud : assigned.local).includes(c.id));
}

const limitFor = (s: SplitTunnelSlice, source: string) =>
  source === 'cloud' ? s.limits.maximumEnabledCloudConfigs : s.limits.maximumEnabledLocalConfigs;

export function canAssign(s: SplitTunnelSlice, mode: string, set: SplitConfig): boolean {
  const assigned = assignmentFor(s, mode);
  const ids = set.source === 'cloud' ? assigned.cloud : assigned.local;
  if (ids.includes(set.id)) return true;
  const limit = limitFor(s, set.source);
  return limit <= 0 || ids.length < limit;
}

export const acceptableDraft = (v: Validation) => v.valid && !v.pending && (v.canonicalValue ?? '') !== '';

export type SelfTestOutcome = { readonly kind: 'notArmed' | 'passed' | 'mismatch'; readonly agreed: number; readonly total: number };

const MATCHED = new Set(['matched_domain', 'matched_address']);

/** Whether a verdict agrees with the rules in force under `mode`. */
export function verdictAgrees(v: Verdict, mode: string): boolean {
  if (v.route !== 'tunnel' && v.route !== 'direct') return false;
  const fitting = v.check === 'address' ? 'matched_address' : v.check === 'control' ? 'unmatched' : 'matched_domain';
  if (v.reason !== fitting) return false;
  if (v.check !== 'address' && v.intercepted !== true) return false;
  let expected: string | null = null;
  const matched = v.reason !== null && MATCHED.has(v.reason);
  if (mode === 'only_listed') expected = matched ? 'tunnel' : v.reason === 'unmatched' ? 'direct' : null;
  else if (mode === 'bypass') expected = matched ? 'direct' : v.reason === 'unmatched' ? 'tunnel' : null;
  return expected === null || expected === v.route;
}

export function selfTestOutcome(test: SelfTest | null): SelfTestOutcome | null {
  if (!test || test.running || test.failure || !test.available) return null;
  const all = [...test.verdicts, ...test.controls];
  if (test.verdicts.length === 0 && test.controls.length === 0) return null;
  const agreed = all.filter((v) => verdictAgrees(v, test.mode)).length;
  if (all.every((v) => v.reason === 'mode_off')) return { kind: 'notArmed', agreed, total: all.length };
  return { kind: agreed === all.length ? 'passed' : 'mismatch', agreed, total: all.length };
}

// ---- the reducer ----

const isSplitRoute = (route: string) => routeName(route).startsWith('splitTunnel');

function load(configId: string | null = null): SplitTunnelEffect {
  return { kind: 'splitTunnel.load', configId };
}

function emptyScan(windowSeconds: number, running: boolean, failure: string | null = null): Scan {
  return {
    saveStatus: 'idle',
    windowSeconds,
    running,
    names: 0,
    queries: 0,
    remainingSeconds: windowSeconds,
    dropped: 0,
    zones: [],
    failure,
    selected: [],
  };
}

/** The matchers of a new set made from scan zones: exact when a zone admits only itself, else with its subdomains. */
function zoneMatchers(zones: readonly ScanZone[], selected: readonly string[]): Matcher[] {
  return zones
    .filter((z) => selected.includes(z.zone))
    .map((z) => ({ kind: z.exactOnly ? 'domain_exact' : 'domain_suffix', value: z.zone, display: z.zone }));
}

function toggleZone(zones: readonly ScanZone[], selected: readonly string[], name: string): readonly string[] | null {
  const found = zones.find((z) => z.zone === name);
  if (!found || found.covered) return null;
  return toggled(selected, name);
}

function withEditor(s: SplitTunnelSlice, patch: Partial<Editor>): SplitTunnelSlice {
  return s.editor ? { ...s, editor: { ...s.editor, ...patch } } : s;
}

/** The editor without the notice of an earlier pick: a new pick, or the other way to a program, starts afresh. */
function withoutPickNotice(s: SplitTunnelSlice, editor: Editor): SplitTunnelSlice {
  if (editor.pickNotice === undefined) return s;
  const { pickNotice: _dropped, ...rest } = editor;
  return { ...s, editor: rest };
}

/** A new draft or kind: blank drafts settle at once, others wait for the engine's word under a new token. */
function revalidate(s: SplitTunnelSlice, draft: string, draftKind: string | null): Result {
  const editor = s.editor!;
  const token = s.validationSequence + 1;
  if (isBlank(draft)) {
    return next({
      ...s,
      validationSequence: token,
      editor: { ...editor, draft, draftKind, validation: { ...NO_VALIDATION, token, input: draft } },
    });
  }
  // The last settled answer stays shown while this one is pending.
  const validation: Validation = { ...editor.validation, token, input: draft, pending: true };
  return next(
    { ...s, validationSequence: token, editor: { ...editor, draft, draftKind, validation } },
    { kind: 'splitTunnel.validate', matcherKind: draftKind, value: draft, token },
  );
}

function storeSet(s: SplitTunnelSlice, set: Omit<StoredSet, 'baseGeneration'>, savedScanId?: string): SplitTunnelEffect {
  return {
    kind: 'splitTunnel.store',
    ...set,
    baseGeneration: s.generation,
    ...(savedScanId !== undefined ? { savedScanId } : {}),
  };
}

function loaded(s: SplitTunnelSlice, a: Extract<SplitTunnelAction, { type: 'splitTunnel.loaded' }>): SplitTunnelSlice {
  let editor = s.editor;
  const named = a.configId !== null ? a.configs.find((c) => c.id === a.configId) : undefined;
  if (editor && named && editor.configId === named.id && !editor.dirty && !editor.saving) {
    editor = { ...editor, name: named.name, revision: named.revision, matchers: named.matchers };
  }
  return {
    ...s,
    ...readStatus(a.status, s),
    limits: a.limits,
    configs: a.configs,
    assignments: a.assignments,
    supported: true,
    phase: { kind: 'content' },
    toggleInFlight: [],
    modeRequest: null,
    modeSets: s.modeSets ? { ...s.modeSets, saving: false } : null,
    editor,
  };
}

/**
 * Whether an answer or event describes an older state than the one held: the engine raises the generation with
 * every change, so a slow read that lands after a change's answer must not put the old state (and the old base
 * generation of the next change) back.
 */
const olderThanHeld = (s: SplitTunnelSlice, raw: unknown) => readStatus(raw, s).generation < s.generation;

function stateChanged(s: SplitTunnelSlice, raw: unknown): Result {
  if (olderThanHeld(s, raw)) return same(s);
  const status = readStatus(raw, s);
  const request = s.modeRequest;
  // While a mode change is open, the chosen mode stays shown until the engine reports it or the wait runs out.
  const confirmed = request !== null && status.mode === s.mode;
  const slice: SplitTunnelSlice = {
    ...s,
    ...status,
    mode: request !== null && !confirmed ? s.mode : status.mode,
    modeRequest: confirmed ? null : request,
  };
  const reload =
    s.supported && s.phase.kind !== 'loading' && (status.catalogFetchedAt !== s.catalogFetchedAt || status.generation !== s.generation);
  return reload ? next(slice, load()) : next(slice);
}

function scanStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  const scan = s.scan;
  switch (a.type) {
    case 'splitTunnel.scanRequested': {
      const window = a.windowSeconds;
      if (!s.supported || !s.engineSupported) return next({ ...s, scan: emptyScan(window, false, 'scan_unsupported') });
      if (a.link !== 'ready' || s.tunnelPhase !== 'connected') return next({ ...s, scan: emptyScan(window, false, 'scan_no_tunnel') });
      const ignored = s.configs.filter((c) => c.enabled).flatMap((c) => c.matchers);
      return next({ ...s, scan: emptyScan(window, true) }, { kind: 'splitTunnel.scanStart', windowSeconds: window, ignored });
    }
    case 'splitTunnel.scanProgressed': {
      if (!scan?.running) return same(s);
      const slice = {
        ...s,
        scan: { ...scan, names: a.names, queries: a.queries, remainingSeconds: a.remainingSeconds, dropped: a.dropped },
      };
      return next(slice, { kind: a.watching ? 'splitTunnel.scanPoll' : 'splitTunnel.scanStop' });
    }
    case 'splitTunnel.scanStopRequested':
      return scan?.running ? next(s, { kind: 'splitTunnel.scanStop' }) : same(s);
    case 'splitTunnel.scanFinished': {
      const base = scan ?? emptyScan(30, false);
      const names = a.zones.reduce((sum, z) => sum + z.names.length, 0);
      const queries = a.zones.reduce((sum, z) => sum + z.count, 0);
      return next({
        ...s,
        scan: {
          ...base,
          running: false,
          zones: a.zones,
          names,
          queries,
          dropped: a.dropped,
          remainingSeconds: 0,
          selected: [],
          failure: null,
        },
      });
    }
    case 'splitTunnel.scanFailed': {
      const base = scan ?? emptyScan(30, false);
      return next({ ...s, scan: { ...base, running: false, failure: a.safeCode || 'scan_unknown' } });
    }
    case 'splitTunnel.scanZoneToggled': {
      if (!scanReviewable(scan)) return same(s);
      const selected = toggleZone(scan!.zones, scan!.selected, a.zone);
      return selected ? next({ ...s, scan: { ...scan!, selected } }) : same(s);
    }
    case 'splitTunnel.scanZonesAccepted': {
      if (!scanReviewable(scan) || !scanHasSelection(scan)) return same(s);
      const rules = zoneMatchers(scan!.zones, scan!.selected);
      return next({ ...s, scan: null }, storeSet(s, { configId: null, name: 'scan', revision: 0, matchers: rules }));
    }
    case 'splitTunnel.scanDismissed':
      return scan ? next({ ...s, scan: null }) : same(s);
    case 'splitTunnel.scanSaveRequested':
      if (!scanReviewable(scan) || scan!.zones.length === 0 || scan!.saveStatus !== 'idle') return same(s);
      return next({ ...s, scan: { ...scan!, saveStatus: 'saving' } }, { kind: 'splitTunnel.saveScan', name: a.name });
    case 'splitTunnel.scanSaveCompleted':
      if (scan?.saveStatus !== 'saving') return same(s);
      return next({ ...s, scan: { ...scan, saveStatus: a.saved ? 'saved' : 'idle' } });
    default:
      return null;
  }
}

function savedScansStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  const saved = s.savedScans;
  const open = saved.open;
  const put = (patch: Partial<SavedScans>) => ({ ...s, savedScans: { ...saved, ...patch } });
  switch (a.type) {
    case 'splitTunnel.savedScansRequested':
      return next(put({ loading: true, failure: null }), { kind: 'splitTunnel.savedScans' });
    case 'splitTunnel.savedScansLoaded': {
      const stillListed = open !== null && a.scans.some((scan) => scan.id === open.scan.id);
      return next(put({ loading: false, scans: a.scans, open: stillListed ? open : null, failure: null }));
    }
    case 'splitTunnel.savedScansFailed':
      return next(put({ loading: false, failure: a.error }));
    case 'splitTunnel.savedScanOpened':
      if (saved.pendingScanId === a.scanId) return same(s);
      return next(s, { kind: 'splitTunnel.readScan', scanId: a.scanId });
    case 'splitTunnel.savedScanLoaded':
      return next(put({ open: { scan: a.scan, zones: a.zones, selected: [] }, failure: null }));
    case 'splitTunnel.savedScanClosed':
      return open ? next(put({ open: null })) : same(s);
    case 'splitTunnel.savedScanZoneToggled': {
      if (!open || saved.pendingScanId !== null) return same(s);
      const selected = toggleZone(open.zones, open.selected, a.zone);
      return selected ? next(put({ open: { ...open, selected } })) : same(s);
    }
    case 'splitTunnel.savedScanZonesAccepted': {
      if (!open || saved.pendingScanId !== null || open.selected.length === 0) return same(s);
      const rules = zoneMatchers(open.zones, open.selected);
      return next(
        put({ pendingScanId: open.scan.id }),
        storeSet(s, { configId: null, name: 'scan', revision: 0, matchers: rules }, open.scan.id),
      );
    }
    case 'splitTunnel.savedScanDeleteRequested':
      if (saved.pendingScanId !== null) return same(s);
      return next(put({ pendingScanId: a.scanId }), { kind: 'splitTunnel.deleteScan', scanId: a.scanId });
    case 'splitTunnel.savedScanWriteFinished': {
      if (saved.pendingScanId !== a.scanId) return same(s);
      if (a.error) {
        const concerned = open === null || open.scan.id === a.scanId;
        return next(put({ pendingScanId: null, ...(concerned ? { failure: a.error } : {}) }));
      }
      if (open !== null && open.scan.id !== a.scanId) return next(put({ pendingScanId: null }));
      if (a.dismissedZone === undefined || open === null) return next(put({ pendingScanId: null, open: null }));
      const gone = a.dismissedZone;
      const zonesLeft = open.zones.filter((z) => z.zone !== gone);
      const removed = open.zones.length - zonesLeft.length;
      const shrink = (scan: SavedScan) => ({ ...scan, zoneCount: Math.max(0, scan.zoneCount - removed) });
      return next(
        put({
          pendingScanId: null,
          open: { scan: shrink(open.scan), zones: zonesLeft, selected: without(open.selected, gone) },
          scans: saved.scans.map((scan) => (scan.id === a.scanId ? shrink(scan) : scan)),
        }),
      );
    }
    case 'splitTunnel.reviewRequested':
      return next({ ...s, review: { ...s.review, loading: true, failure: null } }, { kind: 'splitTunnel.review' });
    case 'splitTunnel.reviewLoaded':
      return next({ ...s, review: { loading: false, ignored: a.ignored, dismissed: a.dismissed, failure: null } });
    case 'splitTunnel.reviewFailed':
      return next({ ...s, review: { ...s.review, loading: false, failure: a.error } });
    case 'splitTunnel.unignoreRequested':
      return next(s, {
        kind: 'splitTunnel.setReview',
        action: 'unignore',
        matcher: { kind: a.kind, value: a.value, display: a.value },
        scanId: '',
        zone: '',
      });
    case 'splitTunnel.zoneDismissRequested':
      if (saved.pendingScanId !== null) return same(s);
      return next(put({ pendingScanId: a.scanId }), {
        kind: 'splitTunnel.setReview',
        action: 'dismiss',
        matcher: null,
        scanId: a.scanId,
        zone: a.zone,
      });
    case 'splitTunnel.zoneRestoreRequested':
      return next(s, { kind: 'splitTunnel.setReview', action: 'restore', matcher: null, scanId: a.scanId, zone: a.zone });
    default:
      return null;
  }
}

function editorStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  const editor = s.editor;
  switch (a.type) {
    case 'splitTunnel.createRequested':
      return next({
        ...s,
        appPicker: null,
        editor: {
          configId: null,
          name: '',
          revision: 0,
          matchers: [],
          draft: '',
          draftKind: null,
          validation: NO_VALIDATION,
          saving: false,
          dirty: false,
          error: null,
        },
      });
    case 'splitTunnel.editorOpened': {
      const set = configById(s, a.configId);
      if (!set) return same(s);
      const opened: Editor = {
        configId: set.id,
        name: set.name,
        revision: set.revision,
        matchers: set.matchers,
        draft: '',
        draftKind: null,
        validation: NO_VALIDATION,
        saving: false,
        dirty: false,
        error: null,
      };
      return next({ ...s, editor: opened, appPicker: null }, load(set.id));
    }
    case 'splitTunnel.editorClosed':
      return editor || s.appPicker ? next({ ...s, editor: null, appPicker: null }) : same(s);
    case 'splitTunnel.nameChanged':
      return editor ? next(withEditor(s, { name: a.name, dirty: true })) : same(s);
    case 'splitTunnel.draftChanged':
      return editor ? revalidate(s, a.value, editor.draftKind) : same(s);
    case 'splitTunnel.ruleKindChanged':
      return editor ? revalidate(s, editor.draft, a.kind) : same(s);
    case 'splitTunnel.draftValidated': {
      if (!editor || a.token !== editor.validation.token) return same(s);
      return next(withEditor(s, { validation: { ...a.validation, token: a.token, input: editor.validation.input, pending: false } }));
    }
    case 'splitTunnel.ruleAdded': {
      if (!editor || !acceptableDraft(editor.validation)) return same(s);
      const { kind, canonicalValue, display } = editor.validation;
      const value = canonicalValue!;
      const ruleKind = kind ?? '';
      if (hasMatcher(editor.matchers, ruleKind, value)) {
        return next(withEditor(s, { validation: { ...editor.validation, valid: false, errorCode: 'matcher_duplicate' } }));
      }
      const added: Matcher = { kind: ruleKind, value, display: display || value };
      return next(
        withEditor(s, {
          matchers: [...editor.matchers, added],
          draft: '',
          validation: { ...NO_VALIDATION, token: editor.validation.token },
          dirty: true,
        }),
      );
    }
    case 'splitTunnel.ruleRemoved': {
      if (!editor) return same(s);
      const index = editor.matchers.findIndex((m) => m.kind === a.kind && m.value === a.value);
      if (index < 0) return same(s);
      return next(withEditor(s, { matchers: editor.matchers.filter((_, i) => i !== index), dirty: true }));
    }
    case 'splitTunnel.appPickerRequested':
      if (!editor) return same(s);
      return next(
        { ...withoutPickNotice(s, editor), appPicker: { loading: true, filter: '', apps: [], error: null } },
        { kind: 'splitTunnel.loadApps' },
      );
    case 'splitTunnel.programFileRequested':
      return editor ? next(withoutPickNotice(s, editor), { kind: 'splitTunnel.pickProgramFile' }) : same(s);
    case 'splitTunnel.programFileRefused':
      return editor ? next(withEditor(s, { pickNotice: a.notice })) : same(s);
    case 'splitTunnel.appsLoaded':
      return s.appPicker ? next({ ...s, appPicker: { ...s.appPicker, loading: false, apps: a.apps, error: null } }) : same(s);
    case 'splitTunnel.appsFailed':
      return s.appPicker ? next({ ...s, appPicker: { ...s.appPicker, loading: false, error: a.error } }) : same(s);
    case 'splitTunnel.appPickerFilterChanged':
      return s.appPicker ? next({ ...s, appPicker: { ...s.appPicker, filter: a.filter } }) : same(s);
    case 'splitTunnel.appPickerDismissed':
      return s.appPicker ? next({ ...(editor ? withoutPickNotice(s, editor) : s), appPicker: null }) : same(s);
    case 'splitTunnel.appPicked': {
      const closed = { ...s, appPicker: null };
      const name = a.name.trim();
      if (!editor || name === '' || editor.matchers.some((m) => m.kind === 'app' && m.value === name)) return next(closed);
      return next({
        ...closed,
        editor: { ...editor, matchers: [...editor.matchers, { kind: 'app', value: name, display: name }], dirty: true },
      });
    }
    case 'splitTunnel.saveRequested':
      if (!canSaveEditor(s)) return same(s);
      return next(
        withEditor(s, { saving: true, error: null }),
        storeSet(s, {
          configId: editor!.configId,
          name: editor!.name.trim(),
          revision: editor!.revision + 1,
          matchers: editor!.matchers,
        }),
      );
    // A save's outcome is its editor's: one left while it saved must not close or fault a set opened since.
    case 'splitTunnel.saved':
      return editor?.saving ? next({ ...s, editor: null, appPicker: null }) : same(s);
    case 'splitTunnel.saveFailed':
      return editor?.saving ? next(withEditor(s, { saving: false, error: a.error })) : same(s);
    default:
      return null;
  }
}

function sharingStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  const share = s.share;
  const draft = s.import;
  const putImport = (patch: Partial<ImportDraft>) => (draft ? { ...s, import: { ...draft, ...patch } } : s);
  switch (a.type) {
    case 'splitTunnel.shareRequested': {
      const set = configById(s, a.configId);
      if (!s.shareSupported || !set || set.source !== 'local') return same(s);
      const opened: Share = {
        configId: set.id,
        loading: true,
        name: '',
        link: '',
        fileName: '',
        matcherCount: 0,
        appRuleCount: 0,
        qrSize: 0,
        qrModules: '',
        error: null,
      };
      return next({ ...s, share: opened }, { kind: 'splitTunnel.export', configId: set.id });
    }
    case 'splitTunnel.shareLoaded':
      if (!share || share.configId !== a.share.configId) return same(s);
      return next({ ...s, share: { ...share, ...a.share, loading: false, error: null } });
    case 'splitTunnel.shareFailed':
      return share ? next({ ...s, share: { ...share, loading: false, error: a.error } }) : same(s);
    case 'splitTunnel.shareUnavailable':
      return next({ ...s, share: null, import: null, shareSupported: false });
    case 'splitTunnel.shareDismissed':
      return share ? next({ ...s, share: null }) : same(s);
    case 'splitTunnel.shareCopyRequested':
      return share && share.link !== '' ? next(s, { kind: 'splitTunnel.copyLink', link: share.link }) : same(s);
    case 'splitTunnel.shareSaveRequested':
      return share && share.link !== '' ? next(s, { kind: 'splitTunnel.saveShare', fileName: share.fileName, link: share.link }) : same(s);
    case 'splitTunnel.importOpened': {
      if (!s.shareSupported) return same(s);
      const text = a.text;
      if (text === null)
        return next({ ...s, import: { text: '', checking: false, storing: false, preview: null, refused: null, error: null } });
      // A link only ever opens a preview: storing the set waits for the user's confirmation.
      return next(
        { ...s, import: { text, checking: true, storing: false, preview: null, refused: null, error: null } },
        { kind: 'splitTunnel.preview', text },
      );
    }
    case 'splitTunnel.importTextChanged':
      // A check under way was of the text before: its answer will not count.
      return draft ? next(putImport({ text: a.text, checking: false, preview: null, refused: null, error: null })) : same(s);
    case 'splitTunnel.importFileRequested':
      return draft ? next(s, { kind: 'splitTunnel.openShareFile' }) : same(s);
    case 'splitTunnel.importPreviewed': {
      // Only the answer for the text under check counts: one overtaken by typing or by a newer link is dropped.
      if (!draft?.checking || draft.text !== a.text) return same(s);
      const { preview } = a;
      return next(
        putImport(
          preview.accepted
            ? { checking: false, preview, refused: null }
            : { checking: false, preview: null, refused: preview.refused ?? 'malformed' },
        ),
      );
    }
    case 'splitTunnel.importPreviewFailed':
      if (!draft || (a.text !== undefined && (!draft.checking || draft.text !== a.text))) return same(s);
      return next(putImport({ checking: false, error: a.error }));
    case 'splitTunnel.importConfirmed':
      if (!draft?.preview || draft.storing || draft.checking) return same(s);
      return next(putImport({ storing: true, error: null }), {
        kind: 'splitTunnel.import',
        payload: draft.preview.payload,
        baseGeneration: s.generation,
      });
    case 'splitTunnel.importFailed':
      return draft ? next(putImport({ storing: false, error: a.error })) : same(s);
    case 'splitTunnel.importClosed':
      return draft ? next({ ...s, import: null }) : same(s);
    default:
      return null;
  }
}

function modeSetsStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  const panel = s.modeSets;
  switch (a.type) {
    case 'splitTunnel.modeSetsOpened':
      if (a.mode !== 'only_listed' && a.mode !== 'bypass') return same(s);
      return next({ ...s, modeSets: { mode: a.mode, saving: false, error: null } });
    case 'splitTunnel.modeSetsClosed':
      return panel ? next({ ...s, modeSets: null }) : same(s);
    case 'splitTunnel.modeSetToggled': {
      const set = configById(s, a.configId);
      if (!panel || panel.saving || !set) return same(s);
      const modes = (['only_listed', 'bypass'] as const).map((mode) => {
        const current = assignmentFor(s, mode);
        if (mode !== panel.mode) return current;
        return set.source === 'cloud'
          ? { ...current, cloud: toggled(current.cloud, set.id) }
          : { ...current, local: toggled(current.local, set.id) };
      });
      return next(
        { ...s, modeSets: { ...panel, saving: true, error: null } },
        { kind: 'splitTunnel.setAssignments', modes, baseGeneration: s.generation },
      );
    }
    case 'splitTunnel.modeSetsFailed':
      return panel ? next({ ...s, modeSets: { ...panel, saving: false, error: a.error } }) : same(s);
    default:
      return null;
  }
}

function setsStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  switch (a.type) {
    case 'splitTunnel.loaded':
      return olderThanHeld(s, a.status) ? same(s) : next(loaded(s, a));
    case 'splitTunnel.loadFailed':
      // A failed mode change leaves the engine on the mode it had, so that one is shown again.
      return next({ ...s, phase: { kind: 'error', failure: a.error }, mode: displayedMode(s), modeRequest: null });
    case 'splitTunnel.unavailable':
      return next({
        ...s,
        supported: false,
        phase: { kind: 'empty', reason: 'splitTunnel.unavailable' },
        editor: null,
        appPicker: null,
        modeRequest: null,
      });
    case 'splitTunnel.stateChanged':
      return stateChanged(s, a.status);
    case 'splitTunnel.refreshRequested':
      return s.supported ? next(s, { kind: 'splitTunnel.revalidate', configId: null }) : same(s);
    case 'splitTunnel.modeRequested': {
      if (!s.supported || !isSplitMode(a.mode)) return same(s);
      if (a.mode === s.mode && s.modeRequest === null) return same(s);
      const token = s.modeSequence + 1;
      return next(
        { ...s, mode: a.mode, modeRequest: { restore: displayedMode(s), token }, modeSequence: token, modeSaveFailed: false },
        { kind: 'splitTunnel.setMode', mode: a.mode, baseGeneration: s.generation },
        { kind: 'splitTunnel.awaitMode', token },
      );
    }
    case 'splitTunnel.modeNotConfirmed':
      if (s.modeRequest?.token !== a.token) return same(s);
      return next({ ...s, mode: s.modeRequest.restore, modeRequest: null, modeSaveFailed: true });
    case 'splitTunnel.modeSaveFailureDismissed':
      return s.modeSaveFailed ? next({ ...s, modeSaveFailed: false }) : same(s);
    case 'splitTunnel.configToggled': {
      const set = configById(s, a.configId);
      if (!s.supported || !set || toggleBusy(s, set.id) || (set.withdrawn && !set.enabled)) return same(s);
      const enabled = !set.enabled;
      return next(
        { ...s, configs: s.configs.map((c) => (c.id === set.id ? { ...c, enabled } : c)), toggleInFlight: [...s.toggleInFlight, set.id] },
        {
          kind: 'splitTunnel.setEnabled',
          scope: set.source,
          configId: set.id,
          enabled,
          baseGeneration: s.generation,
        },
      );
    }
    default:
      return null;
  }
}

function deleteStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  switch (a.type) {
    case 'splitTunnel.deleteRequested': {
      const set = configById(s, a.configId);
      if (!set || set.source !== 'local') return same(s);
      return {
        slice: { ...s, pendingDeleteId: set.id },
        effects: NO_EFFECTS,
        shell: {
          confirmation: {
            titleKey: 'settings.splitTunnel.local.delete',
            messageKey: 'settings.splitTunnel.local.delete.confirm',
            messageArgs: { p1: set.name },
            confirmKey: 'common.delete',
            destructive: true,
            confirm: { type: 'splitTunnel.deleteConfirmed', configId: set.id },
          },
        },
      };
    }
    case 'splitTunnel.deleteConfirmed': {
      const set = configById(s, a.configId);
      if (!set || set.source !== 'local' || toggleBusy(s, set.id)) return same(s);
      const closesEditor = s.editor?.configId === set.id;
      return {
        slice: {
          ...s,
          pendingDeleteId: null,
          toggleInFlight: [...s.toggleInFlight, set.id],
          ...(closesEditor ? { editor: null, appPicker: null } : {}),
        },
        effects: [{ kind: 'splitTunnel.delete', configId: set.id, baseGeneration: s.generation }],
        shell: { confirmation: null },
      };
    }
    default:
      return null;
  }
}

function selfTestStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  switch (a.type) {
    case 'splitTunnel.selfTestRequested': {
      const last = s.selfTest;
      const running: SelfTest = last
        ? { ...last, running: true }
        : {
            running: true,
            answered: false,
            available: false,
            reason: null,
            verdicts: [],
            controls: [],
            mode: s.effectiveMode,
            failure: null,
          };
      return next({ ...s, selfTest: running }, { kind: 'splitTunnel.selfTest' });
    }
    case 'splitTunnel.selfTested':
      return next({
        ...s,
        selfTest: {
          running: false,
          answered: true,
          available: a.available,
          reason: a.reason,
          verdicts: a.verdicts,
          controls: a.controls,
          mode: s.effectiveMode,
          failure: null,
        },
      });
    case 'splitTunnel.selfTestFailed': {
      const last = s.selfTest ?? {
        running: false,
        answered: false,
        available: false,
        reason: null,
        verdicts: [],
        controls: [],
        mode: s.effectiveMode,
        failure: null,
      };
      return next({ ...s, selfTest: { ...last, running: false, answered: true, failure: a.error } });
    }
    default:
      return null;
  }
}

function iconsStep(s: SplitTunnelSlice, a: CarriedAction): Result | null {
  switch (a.type) {
    case 'splitTunnel.iconsWanted':
      return next(s, { kind: 'splitTunnel.askIcons', names: a.names, remember: a.remember });
    case 'splitTunnel.iconsChanged':
      return next({ ...s, icons: a.icons });
    default:
      return null;
  }
}

function ownStep(slice: SplitTunnelSlice, action: CarriedAction): Result {
  for (const step of STEPS) {
    const result = step(slice, action);
    if (result !== null) return result;
  }
  return same(slice);
}

const STEPS: readonly ((s: SplitTunnelSlice, a: CarriedAction) => Result | null)[] = [
  setsStep,
  editorStep,
  deleteStep,
  scanStep,
  savedScansStep,
  modeSetsStep,
  sharingStep,
  selfTestStep,
  iconsStep,
];

export const splitTunnelStep: SliceStep<SplitTunnelSlice> = (slice, action): Result => {
  switch (action.type) {
    case 'service.linkChanged':
      if (action.link === 'ready') return slice.supported ? next(slice, load()) : same(slice);
      // The generation counts within one engine's life: the link may come back to a restarted engine that
      // counts from the start again, and its state must not be taken for an older one.
      return slice.generation === 0 ? same(slice) : next({ ...slice, generation: 0 });
    case 'service.statusChanged': {
      const phase = action.snapshot.phase;
      return phase !== slice.tunnelPhase ? next({ ...slice, tunnelPhase: phase }) : same(slice);
    }
    case 'shell.settingsRouteOpened': {
      if (!isSplitRoute(action.route) || !slice.supported) return same(slice);
      const already = action.onScreen.tab === 'settings' && isSplitRoute(action.onScreen.settingsRoute);
      return already ? same(slice) : next(slice, load());
    }
    default:
      return ownStep(slice, action);
  }
};
