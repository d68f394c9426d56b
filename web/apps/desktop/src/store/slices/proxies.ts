import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import type { SecretTicket } from '../secret-channel';
import {
  rotationInProgress,
  sameProxyList,
  type ImportReport,
  type Proxy,
  type ProxyDetail,
  type ProxyJournalEntry,
  type ProxyRotation,
  type RotationRun,
} from '../records/proxy';
import { routeName } from '../shell/routes';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';
import { importStep, type FieldOrder, type ImportSource, type ProxyImport } from './proxy-import';

export interface ProxyDocument {
  readonly proxyId: string;
  readonly text: string;
  readonly fileName: string;
  readonly copyFailure: AppError | null;
}

export interface ProxyCheck {
  readonly proxyId: string;
  readonly running: boolean;
  readonly kind: string | null;
  readonly address: string;
  readonly elapsedMs: number;
  readonly reason: string;
  readonly failure: AppError | null;
}

export interface ProxyCredentialsForm {
  readonly proxyId: string;
  readonly username: string;
  readonly saving: boolean;
  readonly error: AppError | null;
}

export interface ProxiesSlice {
  readonly phase: Phase;
  readonly supported: boolean;
  readonly proxies: readonly Proxy[];
  readonly selectedId: string | null;
  readonly detail: ProxyDetail | null;
  readonly detailLoading: boolean;
  readonly import: ProxyImport | null;
  readonly rotation: ProxyRotation | null;
  readonly history: readonly RotationRun[];
  readonly historyLoading: boolean;
  readonly journal: readonly ProxyJournalEntry[];
  readonly document: ProxyDocument | null;
  readonly check: ProxyCheck | null;
  readonly credentials: ProxyCredentialsForm | null;
  readonly busy: readonly string[];
  readonly pendingForgetId: string | null;
  readonly failure: AppError | null;
  readonly searchQuery: string;
}

export const initialProxies: ProxiesSlice = {
  phase: LOADING,
  supported: true,
  proxies: [],
  selectedId: null,
  detail: null,
  detailLoading: false,
  import: null,
  rotation: null,
  history: [],
  historyLoading: false,
  journal: [],
  document: null,
  check: null,
  credentials: null,
  busy: [],
  pendingForgetId: null,
  failure: null,
  searchQuery: '',
};

type WithProxy<T extends string, P = unknown> = { readonly type: T; readonly proxyId: string } & P;

export type ProxiesAction =
  | { readonly type: 'proxy.searchChanged'; readonly query: string }
  | { readonly type: 'proxy.refreshRequested' }
  | { readonly type: 'proxy.loaded'; readonly proxies: readonly Proxy[] }
  | { readonly type: 'proxy.listChanged'; readonly proxies: readonly Proxy[] }
  | WithProxy<'proxy.forgotten'>
  | { readonly type: 'proxy.loadFailed'; readonly error: AppError }
  | { readonly type: 'proxy.unavailable' }
  | WithProxy<'proxy.selected'>
  | { readonly type: 'proxy.deselected' }
  | { readonly type: 'proxy.detailLoaded'; readonly detail: ProxyDetail }
  | WithProxy<'proxy.detailFailed', { readonly error: AppError }>
  | { readonly type: 'proxy.importOpened' }
  | { readonly type: 'proxy.importClosed' }
  | { readonly type: 'proxy.importTextChanged'; readonly text: string }
  | { readonly type: 'proxy.importFileRequested' }
  | { readonly type: 'proxy.importFileRead'; readonly text: string }
  | { readonly type: 'proxy.importFileUnreadable'; readonly failure: 'undecodable' | 'too_large' }
  | { readonly type: 'proxy.importAnswered'; readonly door: string | null; readonly fieldOrder: FieldOrder | null }
  | { readonly type: 'proxy.importPreviewed'; readonly report: ImportReport }
  | { readonly type: 'proxy.importCommitted'; readonly report: ImportReport; readonly filed: readonly Proxy[] }
  | { readonly type: 'proxy.importFailed'; readonly error: AppError }
  | { readonly type: 'proxy.importPreviewRequested'; readonly text: string }
  | { readonly type: 'proxy.importCommitRequested'; readonly text: string }
  | { readonly type: 'proxy.importPickToggled'; readonly index: number; readonly selected: boolean }
  | { readonly type: 'proxy.importAllPicked'; readonly selected: boolean }
  | { readonly type: 'proxy.importNameChanged'; readonly index: number; readonly name: string }
  | WithProxy<'proxy.shareRequested'>
  | WithProxy<'proxy.rotateRequested'>
  | WithProxy<'proxy.rotateCancelRequested'>
  | WithProxy<'proxy.rotationSkipRequested'>
  | WithProxy<'proxy.doorChosen', { readonly door: string }>
  | WithProxy<'proxy.countrySubmitted', { readonly countryCode: string }>
  | WithProxy<'proxy.forgetRequested'>
  | { readonly type: 'proxy.forgetCancelled' }
  | WithProxy<'proxy.forgetConfirmed'>
  | WithProxy<'proxy.pinToggled', { readonly pinned: boolean }>
  | WithProxy<'proxy.checkRequested'>
  | WithProxy<
      'proxy.checked',
      { readonly kind: string | null; readonly address: string; readonly elapsedMs: number; readonly reason: string }
    >
  | WithProxy<'proxy.checkFailed', { readonly error: AppError }>
  | WithProxy<'proxy.credentialsOpened'>
  | { readonly type: 'proxy.credentialsClosed' }
  | { readonly type: 'proxy.credentialsUsernameChanged'; readonly username: string }
  /** The new password waits in the secret channel under `password`. */
  | { readonly type: 'proxy.credentialsSubmitted'; readonly password: SecretTicket<string> }
  | { readonly type: 'proxy.credentialsFailed'; readonly error: AppError }
  | { readonly type: 'proxy.documentCopied'; readonly text: string }
  | { readonly type: 'proxy.documentCopyFailed'; readonly error: AppError }
  | { readonly type: 'proxy.documentCopyFailureDismissed' }
  | { readonly type: 'proxy.changed'; readonly proxy: Proxy }
  | WithProxy<'proxy.operationFailed', { readonly error: AppError }>
  | { readonly type: 'proxy.failureDismissed' }
  | { readonly type: 'proxy.rotationChanged'; readonly rotation: ProxyRotation }
  | WithProxy<'proxy.rotationFailed', { readonly error: AppError }>
  | WithProxy<'proxy.historyLoaded', { readonly runs: readonly RotationRun[] }>
  | WithProxy<'proxy.historyFailed', { readonly error: AppError }>
  | { readonly type: 'proxy.journalLoaded'; readonly entries: readonly ProxyJournalEntry[] }
  | {
      readonly type: 'proxy.documentProduced';
      readonly document: { readonly proxyId: string; readonly text: string; readonly fileName: string };
    }
  | { readonly type: 'proxy.documentDismissed' };

type ImportRequest = {
  readonly text: string;
  readonly door: string | null;
  readonly fieldOrder: FieldOrder | null;
  readonly source: ImportSource;
};

export type ProxyEffect =
  | { readonly kind: 'proxy.load' }
  | { readonly kind: 'proxy.loadDetail'; readonly proxyId: string }
  | ({ readonly kind: 'proxy.import'; readonly commit: boolean } & ImportRequest)
  | ({ readonly kind: 'proxy.importSelected'; readonly picks: readonly number[]; readonly names: readonly string[] } & ImportRequest)
  | { readonly kind: 'proxy.openFile' }
  | { readonly kind: 'proxy.setCountry'; readonly proxyId: string; readonly countryCode: string }
  | { readonly kind: 'proxy.setDoor'; readonly proxyId: string; readonly door: string }
  | { readonly kind: 'proxy.pin'; readonly proxyId: string; readonly pinned: boolean }
  | { readonly kind: 'proxy.forget'; readonly proxyId: string }
  | { readonly kind: 'proxy.rotate'; readonly proxyId: string }
  | { readonly kind: 'proxy.cancelRotation'; readonly proxyId: string }
  | { readonly kind: 'proxy.rotateSkipCheck'; readonly proxyId: string }
  | { readonly kind: 'proxy.loadHistory'; readonly proxyId: string }
  | { readonly kind: 'proxy.loadJournal' }
  | { readonly kind: 'proxy.check'; readonly proxyId: string }
  | { readonly kind: 'proxy.document'; readonly proxyId: string }
  | { readonly kind: 'proxy.copyDocument'; readonly text: string }
  | {
      readonly kind: 'proxy.saveCredentials';
      readonly proxyId: string;
      readonly username: string;
      readonly password: SecretTicket<string>;
    };

// Selectors.
export const proxyById = (slice: ProxiesSlice, id: string | null) =>
  id === null ? null : (slice.proxies.find((proxy) => proxy.id === id) ?? null);
export const selectedProxy = (slice: ProxiesSlice) => proxyById(slice, slice.selectedId);
export const checkFor = (slice: ProxiesSlice, id: string) => (slice.check?.proxyId === id ? slice.check : null);
export const credentialsFor = (slice: ProxiesSlice, id: string) => (slice.credentials?.proxyId === id ? slice.credentials : null);
export const isExpired = (proxy: Proxy) => proxy.expiry.state === 'expired';
export const isExpiring = (proxy: Proxy) => proxy.expiry.state === 'expiring_soon';
const isProxyRoute = (route: string) => routeName(route).startsWith('proxy');
const without = (ids: readonly string[], id: string) => (ids.includes(id) ? ids.filter((other) => other !== id) : ids);
const LOAD: Effect = { kind: 'proxy.load' };
const LOAD_JOURNAL: Effect = { kind: 'proxy.loadJournal' };

type Result = SliceResult<ProxiesSlice>;
const result = (slice: ProxiesSlice, effects: readonly Effect[] = NO_EFFECTS): Result => ({ slice, effects });

/** A new list of proxies: what was selected, pending or busy stays only while its proxy is still there. */
function withList(slice: ProxiesSlice, proxies: readonly Proxy[]): ProxiesSlice {
  const exists = (id: string | null) => id !== null && proxies.some((proxy) => proxy.id === id);
  const selectedKept = exists(slice.selectedId);
  return {
    ...slice,
    proxies,
    phase: proxies.length === 0 ? { kind: 'empty', reason: 'proxy.empty.title' } : { kind: 'content' },
    selectedId: selectedKept ? slice.selectedId : null,
    detail: selectedKept ? slice.detail : null,
    pendingForgetId: exists(slice.pendingForgetId) ? slice.pendingForgetId : null,
    busy: slice.busy.filter((id) => exists(id)),
  };
}

function busyWith(slice: ProxiesSlice, proxyId: string, effect: Effect, patch: Partial<ProxiesSlice> = {}): Result {
  return result({ ...slice, ...patch, busy: slice.busy.includes(proxyId) ? slice.busy : [...slice.busy, proxyId] }, [effect]);
}

export const proxiesStep: SliceStep<ProxiesSlice> = (slice, a) => {
  const same = result(slice);
  switch (a.type) {
    case 'service.linkChanged':
      return a.link === 'ready' && slice.supported ? result(slice, [LOAD]) : same;
    case 'shell.settingsRouteOpened': {
      if (!isProxyRoute(a.route) || !slice.supported) return same;
      if (a.onScreen.tab === 'settings' && isProxyRoute(a.onScreen.settingsRoute)) return same;
      return result(slice.searchQuery === '' ? slice : { ...slice, searchQuery: '' }, [LOAD, LOAD_JOURNAL]);
    }
    case 'proxy.refreshRequested':
      return slice.supported ? result(slice, [LOAD, LOAD_JOURNAL]) : same;
    case 'proxy.searchChanged':
      return result({ ...slice, searchQuery: a.query });
    case 'proxy.loaded':
      return result(withList(slice, a.proxies));
    case 'proxy.listChanged':
      return result(sameProxyList(slice.proxies, a.proxies) ? slice : withList(slice, a.proxies), [LOAD_JOURNAL]);
    case 'proxy.forgotten':
      if (!slice.proxies.some((proxy) => proxy.id === a.proxyId)) return result({ ...slice, busy: without(slice.busy, a.proxyId) });
      return result(
        withList(
          slice,
          slice.proxies.filter((proxy) => proxy.id !== a.proxyId),
        ),
      );
    case 'proxy.loadFailed':
      return result({ ...slice, phase: { kind: 'error', failure: a.error } });
    case 'proxy.unavailable':
      return result({ ...initialProxies, supported: false, phase: { kind: 'empty', reason: 'proxy.unavailable' } });
    case 'proxy.selected':
      return result({ ...slice, selectedId: a.proxyId, detail: null, history: [], detailLoading: true }, [
        { kind: 'proxy.loadDetail', proxyId: a.proxyId },
        { kind: 'proxy.loadHistory', proxyId: a.proxyId },
      ]);
    case 'proxy.detailLoaded':
      if (a.detail.proxy.id !== slice.selectedId) return same;
      return result({ ...slice, detail: a.detail, detailLoading: false });
    case 'proxy.detailFailed':
      if (a.proxyId !== slice.selectedId) return same;
      return result({ ...slice, detailLoading: false, failure: a.error });
    case 'proxy.deselected':
      return result({ ...slice, selectedId: null, detail: null, detailLoading: false, history: [], document: null });
    case 'proxy.shareRequested':
      return busyWith(slice, a.proxyId, { kind: 'proxy.document', proxyId: a.proxyId });
    case 'proxy.rotateRequested':
      return busyWith(slice, a.proxyId, { kind: 'proxy.rotate', proxyId: a.proxyId });
    case 'proxy.doorChosen':
      return busyWith(slice, a.proxyId, { kind: 'proxy.setDoor', proxyId: a.proxyId, door: a.door });
    case 'proxy.countrySubmitted':
      return busyWith(slice, a.proxyId, { kind: 'proxy.setCountry', proxyId: a.proxyId, countryCode: a.countryCode });
    case 'proxy.forgetConfirmed':
      return busyWith(slice, a.proxyId, { kind: 'proxy.forget', proxyId: a.proxyId }, { pendingForgetId: null });
    case 'proxy.rotateCancelRequested':
      return result(slice, [{ kind: 'proxy.cancelRotation', proxyId: a.proxyId }]);
    case 'proxy.pinToggled':
      return result(slice, [{ kind: 'proxy.pin', proxyId: a.proxyId, pinned: a.pinned }]);
    case 'proxy.rotationSkipRequested':
      return result(slice, [{ kind: 'proxy.rotateSkipCheck', proxyId: a.proxyId }]);
    case 'proxy.forgetRequested':
      return result({ ...slice, pendingForgetId: a.proxyId });
    case 'proxy.forgetCancelled':
      return slice.pendingForgetId === null ? same : result({ ...slice, pendingForgetId: null });
    case 'proxy.changed': {
      const known = slice.proxies.some((proxy) => proxy.id === a.proxy.id);
      const proxies = known ? slice.proxies.map((proxy) => (proxy.id === a.proxy.id ? a.proxy : proxy)) : [...slice.proxies, a.proxy];
      const detail = slice.detail?.proxy.id === a.proxy.id ? { ...slice.detail, proxy: a.proxy } : slice.detail;
      return result({ ...withList(slice, proxies), detail, busy: without(slice.busy, a.proxy.id) });
    }
    case 'proxy.operationFailed':
    case 'proxy.rotationFailed':
      return result({ ...slice, busy: without(slice.busy, a.proxyId), failure: a.error });
    case 'proxy.failureDismissed':
      return slice.failure === null ? same : result({ ...slice, failure: null });
    case 'proxy.rotationChanged': {
      const next = { ...slice, rotation: a.rotation, busy: without(slice.busy, a.rotation.accessId) };
      if (rotationInProgress(a.rotation)) return result(next);
      if (a.rotation.accessId === slice.selectedId) {
        return result({ ...next, historyLoading: true }, [{ kind: 'proxy.loadHistory', proxyId: a.rotation.accessId }, LOAD_JOURNAL]);
      }
      return result(next, [LOAD_JOURNAL]);
    }
    case 'proxy.historyLoaded':
      if (a.proxyId !== slice.selectedId) return same;
      return result({ ...slice, history: a.runs, historyLoading: false });
    case 'proxy.historyFailed':
      if (a.proxyId !== slice.selectedId) return same;
      return result({ ...slice, historyLoading: false });
    case 'proxy.journalLoaded':
      return result({ ...slice, journal: a.entries });
    case 'proxy.checkRequested':
      return result(
        { ...slice, check: { proxyId: a.proxyId, running: true, kind: null, address: '', elapsedMs: 0, reason: '', failure: null } },
        [{ kind: 'proxy.check', proxyId: a.proxyId }],
      );
    case 'proxy.checked':
      if (slice.check?.proxyId !== a.proxyId) return same;
      return result({
        ...slice,
        check: {
          ...slice.check,
          running: false,
          kind: a.kind,
          address: a.address,
          elapsedMs: a.elapsedMs,
          reason: a.reason,
          failure: null,
        },
      });
    case 'proxy.checkFailed':
      if (slice.check?.proxyId !== a.proxyId) return same;
      return result({ ...slice, check: { ...slice.check, running: false, failure: a.error } });
    case 'proxy.credentialsOpened':
      return result({ ...slice, credentials: { proxyId: a.proxyId, username: '', saving: false, error: null } });
    case 'proxy.credentialsUsernameChanged':
      if (!slice.credentials) return same;
      return result({ ...slice, credentials: { ...slice.credentials, username: a.username, error: null } });
    case 'proxy.credentialsSubmitted':
      if (!slice.credentials || slice.credentials.saving) return same;
      return result({ ...slice, credentials: { ...slice.credentials, saving: true, error: null } }, [
        { kind: 'proxy.saveCredentials', proxyId: slice.credentials.proxyId, username: slice.credentials.username, password: a.password },
      ]);
    case 'proxy.credentialsFailed':
      if (!slice.credentials) return same;
      return result({ ...slice, credentials: { ...slice.credentials, saving: false, error: a.error } });
    case 'proxy.credentialsClosed':
      return slice.credentials === null ? same : result({ ...slice, credentials: null });
    case 'proxy.documentProduced':
      return result({
        ...slice,
        document: { ...a.document, copyFailure: null },
        busy: without(slice.busy, a.document.proxyId),
      });
    case 'proxy.documentCopied':
      return result(slice.document ? { ...slice, document: { ...slice.document, copyFailure: null } } : slice, [
        { kind: 'proxy.copyDocument', text: a.text },
      ]);
    case 'proxy.documentCopyFailed':
      return slice.document ? result({ ...slice, document: { ...slice.document, copyFailure: a.error } }) : same;
    case 'proxy.documentCopyFailureDismissed':
      return slice.document?.copyFailure ? result({ ...slice, document: { ...slice.document, copyFailure: null } }) : same;
    case 'proxy.documentDismissed':
      return slice.document === null ? same : result({ ...slice, document: null });
    default:
      return importStep(slice, a as ProxiesAction, withList) ?? same;
  }
};
