import type { SupportThreadView, SupportView } from '../../support/view';
import type { ShellPatch } from '../shell/patch';
import type { CarriedAction, OnScreen } from '../actions';
import type { SliceResult } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export type SupportTopic = 'vpn' | 'proxy' | 'payment' | 'other';
export type JournalScope = 'vpn' | 'proxy' | 'service';
export type OutgoingPhase = 'held' | 'uploading' | 'ready' | 'failed';

export interface JournalSurvey {
  readonly vpn: number;
  readonly proxy: number;
  readonly general: number;
}

export interface SupportOutgoingItem {
  readonly localId: string;
  readonly fileName: string;
  readonly sizeBytes: number;
  readonly localPath: string;
  readonly phase: OutgoingPhase;
  readonly failureCode: string | null;
  readonly attachmentId: string | null;
  readonly journal: JournalScope | null;
  /** The share of the file sent so far, once the running upload has said. */
  readonly progress?: number;
}

export interface SupportImage {
  readonly phase: 'loading' | 'ready' | 'failed';
  readonly localPath: string | null;
}

export interface SupportCarry {
  readonly knownThreadIds: readonly string[];
  readonly rows: readonly SupportOutgoingItem[];
}

/** The session's projection (its returned draft goes into the composer) with the composer and layout. */
export interface SupportSlice extends Omit<SupportView, 'recoveredDraft'> {
  readonly available: boolean;
  readonly panelOpen: boolean;
  readonly detached: boolean;
  readonly draft: string;
  readonly subject: string;
  readonly replyToSeq: number;
  readonly composingNewThread: boolean;
  readonly topic: SupportTopic | null;
  readonly outgoing: readonly SupportOutgoingItem[];
  readonly images: Readonly<Record<string, SupportImage>>;
  readonly windowFocused: boolean;
  readonly journals: JournalSurvey | null;
  readonly collectingJournal: JournalScope | null;
  readonly carry: SupportCarry | null;
  readonly autoSendThreadId: string | null;
  /** The returned message last put into the composer: the session keeps offering it until the next send. */
  readonly takenDraft: string | null;
}

export const initialSupport: SupportSlice = {
  available: true,
  panelOpen: false,
  detached: false,
  connection: 'idle',
  threads: [],
  selectedThreadId: null,
  feed: [],
  pending: [],
  operatorTyping: false,
  operatorOnline: false,
  hasMoreHistory: false,
  loadingHistory: false,
  lastError: null,
  sendingAllowedAt: null,
  retryAt: null,
  limits: { maxBodyChars: 4000, maxAttachments: 4, maxAttachmentBytes: 10485760, maxOpenThreads: 1 },
  restriction: null,
  draft: '',
  subject: '',
  replyToSeq: 0,
  composingNewThread: false,
  topic: null,
  outgoing: [],
  images: {},
  windowFocused: false,
  journals: null,
  collectingJournal: null,
  carry: null,
  autoSendThreadId: null,
  takenDraft: null,
};

export interface PastedFile {
  readonly name: string;
  readonly type: string;
  readonly size: number;
  // Bytes already read (tests); a pasted File is read by the effect.
  readonly data?: Uint8Array;
}

export type SupportAction =
  | { readonly type: 'support.detachToggled'; readonly detached: boolean }
  | { readonly type: 'support.snapshotChanged'; readonly snapshot: SupportView }
  | { readonly type: 'support.conversationRequested'; readonly threadId: string }
  | { readonly type: 'support.unavailable' }
  | { readonly type: 'support.draftChanged'; readonly text: string }
  | { readonly type: 'support.subjectChanged'; readonly text: string }
  | { readonly type: 'support.topicChosen'; readonly topic: SupportTopic }
  | { readonly type: 'support.newThreadToggled'; readonly composing: boolean }
  | { readonly type: 'support.threadSelected'; readonly threadId: string | null }
  | { readonly type: 'support.replyToSelected'; readonly seq: number }
  | { readonly type: 'support.sendRequested' }
  | { readonly type: 'support.retryRequested'; readonly clientMsgId: string }
  | { readonly type: 'support.discardRequested'; readonly clientMsgId: string }
  | { readonly type: 'support.failureDismissed' }
  | { readonly type: 'support.olderRequested' }
  | { readonly type: 'support.attachRequested' }
  | { readonly type: 'support.filesPasted'; readonly files: readonly PastedFile[] }
  | {
      readonly type: 'support.attachmentPicked';
      readonly localId: string;
      readonly fileName: string;
      readonly sizeBytes: number;
      readonly localPath: string;
      readonly journal?: JournalScope;
    }
  | { readonly type: 'support.journalsSurveyed'; readonly survey: JournalSurvey | null }
  | { readonly type: 'support.journalAttachRequested'; readonly journal: JournalScope }
  | { readonly type: 'support.journalCollectFailed'; readonly journal: JournalScope }
  | { readonly type: 'support.attachmentUploaded'; readonly localId: string; readonly attachmentId: string }
  | { readonly type: 'support.attachmentUploadFailed'; readonly localId: string; readonly code: string }
  | { readonly type: 'support.attachmentUploadProgressed'; readonly localId: string; readonly progress: number }
  | { readonly type: 'support.attachmentRemoved'; readonly localId: string }
  | { readonly type: 'support.attachmentRetryRequested'; readonly localId: string }
  | { readonly type: 'support.attachmentFetched'; readonly attachmentId: string; readonly localPath: string }
  | { readonly type: 'support.attachmentFetchFailed'; readonly attachmentId: string }
  | { readonly type: 'support.attachmentOpenRequested'; readonly attachmentId: string }
  | { readonly type: 'support.attachmentSaveRequested'; readonly attachmentId: string };

// ---- derived values ----

export function supportVisible(support: SupportSlice, activeTab: string): boolean {
  return support.panelOpen || (activeTab === 'support' && !support.detached);
}

/** Whether the user is looking at the support conversation right now. */
export function supportViewed(support: SupportSlice, activeTab: string): boolean {
  return support.windowFocused && supportVisible(support, activeTab);
}

export function supportUnreadTotal(support: SupportSlice): number {
  return support.threads.reduce((sum, thread) => sum + thread.unreadCount, 0);
}

export function canOpenThread(support: SupportSlice): boolean {
  return support.restriction === null && support.threads.filter((t) => t.isOpen).length < support.limits.maxOpenThreads;
}

export function selectedThread(support: SupportSlice): SupportThreadView | undefined {
  return support.threads.find((t) => t.threadId === support.selectedThreadId);
}

export function attachmentsSettled(support: SupportSlice): boolean {
  const wanted: OutgoingPhase = support.composingNewThread ? 'held' : 'ready';
  return support.outgoing.every((item) => item.phase === wanted);
}

export const remainingAttachments = (support: SupportSlice) => Math.max(0, support.limits.maxAttachments - support.outgoing.length);

function hasTarget(support: SupportSlice): boolean {
  return support.composingNewThread ? canOpenThread(support) : selectedThread(support)?.isOpen === true;
}

export function canAttach(support: SupportSlice): boolean {
  return support.available && support.restriction === null && hasTarget(support) && remainingAttachments(support) > 0;
}

export function canAttachJournal(support: SupportSlice, scope: JournalScope): boolean {
  return canAttach(support) && support.collectingJournal === null && !support.outgoing.some((item) => item.journal === scope);
}

export const uploadBlocked = (support: SupportSlice) =>
  support.outgoing.some((item) => item.phase === 'failed' && item.failureCode === 'attachment_unreachable');

export function canSend(support: SupportSlice): boolean {
  const linked = support.connection === 'live' || support.connection === 'syncing';
  const something = support.draft.trim() !== '' || (!support.composingNewThread && support.outgoing.length > 0);
  const target = support.composingNewThread ? canOpenThread(support) && support.topic !== null : selectedThread(support)?.isOpen === true;
  return linked && support.restriction === null && something && attachmentsSettled(support) && target;
}

/** The scopes with records: vpn and proxy when they have some, service only when neither has any. */
export function availableScopes(survey: JournalSurvey | null): JournalScope[] {
  if (survey === null) return [];
  const scopes: JournalScope[] = (['vpn', 'proxy'] as const).filter((scope) => survey[scope] > 0);
  if (scopes.length === 0 && survey.general > 0) scopes.push('service');
  return scopes;
}

/** The journal scopes a topic offers, given the survey. */
export function offeredScopes(survey: JournalSurvey | null, topic: SupportTopic | null): JournalScope[] {
  if (survey === null || topic === 'payment') return [];
  if (topic === 'vpn' || topic === 'proxy') {
    if (survey[topic] > 0) return [topic];
    return survey.general > 0 ? ['service'] : [];
  }
  return availableScopes(survey);
}

/** The records a scope's journal would carry: its own route's and the general ones. */
export function journalCount(survey: JournalSurvey, scope: JournalScope): number {
  return scope === 'service' ? survey.general : survey[scope] + survey.general;
}

const ERROR_KEYS: readonly [readonly string[], string][] = [
  [['rate_limited'], 'support.errorRateLimited'],
  [['thread_limit_reached'], 'support.errorThreadLimit'],
  [['thread_closed'], 'support.errorThreadClosed'],
  [['account_blocked'], 'support.errorAccountBlocked'],
  [['attachment_not_uploaded', 'attachment_unreachable', 'upload_aborted'], 'support.errorAttachmentUpload'],
  [
    ['attachment_content_mismatch', 'attachment_not_found', 'attachment_rejected', 'attachment_too_large', 'blob_rejected'],
    'support.errorAttachment',
  ],
  [['reply_target_not_found'], 'support.errorReplyTarget'],
  [['forbidden'], 'support.errorUnauthorized'],
  [
    [
      'internal_error',
      'support_unavailable',
      'ticket_invalid',
      'protocol_mismatch',
      'blob_unreachable',
      'upstream_timeout',
      'upstream_unreachable',
      'invalid_upstream_response',
      'response_too_large',
      'frame_too_large',
    ],
    'support.errorUnavailable',
  ],
];

export function supportErrorKey(code: string | null | undefined): string {
  if (!code) return 'support.errorUnknown';
  return ERROR_KEYS.find(([codes]) => codes.includes(code))?.[1] ?? 'support.errorUnknown';
}

// ---- the reducer ----

type Result = SliceResult<SupportSlice>;

const result = (slice: SupportSlice, effects: readonly Effect[] = NO_EFFECTS, shell?: ShellPatch): Result =>
  shell ? { slice, effects, shell } : { slice, effects };

const discardNonReady = (items: readonly SupportOutgoingItem[]): Effect[] =>
  items.filter((item) => item.phase !== 'ready').map((item) => ({ kind: 'support.discardUpload', localId: item.localId }));

function markRead(support: SupportSlice): Effect[] {
  const thread = selectedThread(support);
  const last = support.feed.at(-1)?.seq;
  if (!thread || thread.unreadCount === 0 || last === undefined) return [];
  return [{ kind: 'support.markRead', upToSeq: last }];
}

/** Entries for the feed's images that have none yet, with their fetches. */
function imageFetches(support: SupportSlice): { slice: SupportSlice; effects: Effect[] } {
  const threadId = support.selectedThreadId;
  if (threadId === null || support.feed.length === 0) return { slice: support, effects: [] };
  const images: Record<string, SupportImage> = { ...support.images };
  const effects: Effect[] = [];
  for (const item of support.feed) {
    for (const attachment of item.attachments) {
      if (!attachment.contentType.startsWith('image/') || images[attachment.attachmentId]) continue;
      images[attachment.attachmentId] = { phase: 'loading', localPath: null };
      effects.push({ kind: 'support.fetchAttachment', threadId, attachmentId: attachment.attachmentId });
    }
  }
  return effects.length === 0 ? { slice: support, effects } : { slice: { ...support, images }, effects };
}

const clearedComposer = {
  draft: '',
  subject: '',
  topic: null,
  composingNewThread: false,
  lastError: null,
  outgoing: [],
  collectingJournal: null,
} as const;

const feedCleared = { images: {}, feed: [], pending: [], hasMoreHistory: false, loadingHistory: false } as const;

function activateOnSession(support: SupportSlice, accountLabel: string | null, onScreen: OnScreen): boolean {
  if (support.connection === 'signed_out') return true;
  return support.connection === 'idle' && support.available && (accountLabel !== null || onScreen.tab === 'support');
}

const SURVEY_JOURNALS: Effect = { kind: 'support.surveyJournals' };

export function supportStep(support: SupportSlice, a: CarriedAction): Result {
  switch (a.type) {
    case 'session.established': {
      return activateOnSession(support, a.accountLabel, a.onScreen) ? result(support, [{ kind: 'support.activate' }]) : result(support);
    }
    case 'session.cleared': {
      // What the signed-out person wrote or attached must not wait in the composer of whoever signs in next.
      const held = [...support.outgoing, ...(support.carry?.rows ?? [])];
      const untouched =
        support.draft === '' &&
        support.subject === '' &&
        support.topic === null &&
        !support.composingNewThread &&
        support.replyToSeq === 0 &&
        held.length === 0 &&
        support.autoSendThreadId === null &&
        support.collectingJournal === null &&
        Object.keys(support.images).length === 0;
      const next: SupportSlice = untouched
        ? support
        : {
            ...support,
            draft: '',
            subject: '',
            topic: null,
            composingNewThread: false,
            replyToSeq: 0,
            outgoing: [],
            carry: null,
            autoSendThreadId: null,
            collectingJournal: null,
            images: {},
          };
      const active = support.connection !== 'idle' && support.connection !== 'signed_out';
      return result(next, [...discardNonReady(held), ...(active ? [{ kind: 'support.activate' } as const] : [])]);
    }
    case 'shell.navigateTo': {
      if (a.tab !== 'support') return result(support);
      const next = support.panelOpen && !support.detached ? { ...support, panelOpen: false } : support;
      const fetched = imageFetches(next);
      return result(fetched.slice, [{ kind: 'support.activate' }, ...markRead(next), ...fetched.effects]);
    }
    case 'shell.windowFocusChanged': {
      if (a.focused === support.windowFocused) return result(support);
      const next = { ...support, windowFocused: a.focused };
      return result(next, a.focused && supportVisible(support, a.onScreen.tab) ? markRead(next) : NO_EFFECTS);
    }
    case 'support.detachToggled': {
      const next = a.detached
        ? { ...support, detached: true, panelOpen: true }
        : { ...support, detached: false, panelOpen: a.onScreen.tab !== 'support' };
      return result(next);
    }
    case 'support.snapshotChanged':
      return applySnapshot(support, a.snapshot, a.onScreen);
    case 'support.conversationRequested':
      return conversationRequested(support, a.threadId);
    case 'support.unavailable':
      return result({ ...support, available: false, panelOpen: false, detached: false, connection: 'unavailable', outgoing: [] }, [
        ...discardNonReady(support.outgoing),
        { kind: 'support.deactivate' },
      ]);
    case 'support.draftChanged': {
      const text = a.text;
      if (text === support.draft) return result(support);
      const blank = (value: string) => value.trim() === '';
      const effects: Effect[] =
        blank(text) && blank(support.draft) ? [] : [{ kind: 'support.typing', composing: !blank(text), preview: text }];
      return result({ ...support, draft: text }, effects);
    }
    case 'support.subjectChanged':
      return a.text !== support.subject ? result({ ...support, subject: a.text }) : result(support);
    case 'support.topicChosen':
      return topicChosen(support, a.topic);
    case 'support.newThreadToggled': {
      const composing = a.composing;
      if (composing === support.composingNewThread) return result(support);
      return result({ ...support, ...clearedComposer, composingNewThread: composing }, [
        ...discardNonReady(support.outgoing),
        ...(composing ? [SURVEY_JOURNALS] : []),
      ]);
    }
    case 'support.threadSelected': {
      const threadId = a.threadId;
      if (threadId === support.selectedThreadId && !support.composingNewThread) return result(support);
      return result({ ...support, ...feedCleared, ...clearedComposer, selectedThreadId: threadId }, [
        ...discardNonReady(support.outgoing),
        { kind: 'support.selectThread', threadId },
        ...(threadId !== null ? [SURVEY_JOURNALS] : []),
      ]);
    }
    case 'support.replyToSelected': {
      const seq = a.seq;
      const valid = seq > 0 && support.feed.some((item) => item.seq === seq && item.side !== 'system');
      const replyToSeq = valid ? seq : 0;
      return replyToSeq === support.replyToSeq ? result(support) : result({ ...support, replyToSeq });
    }
    case 'support.sendRequested':
      return sendRequested(support);
    case 'support.retryRequested':
      return result(support, [{ kind: 'support.retry', clientMsgId: a.clientMsgId }]);
    case 'support.discardRequested':
      return result(support, [{ kind: 'support.discard', clientMsgId: a.clientMsgId }]);
    case 'support.failureDismissed':
      return result(support.lastError === null ? support : { ...support, lastError: null }, [{ kind: 'support.dismissFailure' }]);
    case 'support.olderRequested':
      return result(support, support.hasMoreHistory && !support.loadingHistory ? [{ kind: 'support.loadOlder' }] : NO_EFFECTS);
    case 'support.attachRequested':
      return result(
        support,
        canAttach(support) ? [{ kind: 'support.pickAttachments', remaining: remainingAttachments(support) }] : NO_EFFECTS,
      );
    case 'support.filesPasted': {
      const files = a.files;
      if (files.length === 0 || !canAttach(support)) return result(support);
      return result(support, [{ kind: 'support.stagePasted', files: files.slice(0, remainingAttachments(support)) }]);
    }
    case 'support.attachmentPicked':
      return attachmentPicked(support, a);
    case 'support.journalsSurveyed':
      return result({ ...support, journals: a.survey });
    case 'support.journalAttachRequested': {
      const journal = a.journal;
      if (!canAttachJournal(support, journal)) return result(support);
      return result({ ...support, collectingJournal: journal }, [{ kind: 'support.collectJournal', journal }]);
    }
    case 'support.journalCollectFailed':
      return support.collectingJournal === a.journal ? result({ ...support, collectingJournal: null }) : result(support);
    case 'support.attachmentUploaded': {
      const next = updateItem(support, a.localId, (item) => ({
        ...item,
        phase: 'ready',
        failureCode: null,
        attachmentId: a.attachmentId,
      }));
      return autoSend(next);
    }
    case 'support.attachmentUploadFailed': {
      const next = updateItem(support, a.localId, (item) => ({
        ...item,
        phase: 'failed',
        failureCode: a.code,
        attachmentId: null,
      }));
      return result(next === support ? support : { ...next, autoSendThreadId: null });
    }
    case 'support.attachmentUploadProgressed': {
      const progress = Math.min(1, Math.max(0, Number(a.progress) || 0));
      return result(updateItem(support, String(a.localId), (item) => (item.phase === 'uploading' ? { ...item, progress } : item)));
    }
    case 'support.attachmentRemoved': {
      const item = support.outgoing.find((entry) => entry.localId === a.localId);
      if (!item) return result(support);
      const removed = autoSend({ ...support, outgoing: support.outgoing.filter((entry) => entry !== item) });
      return result(removed.slice, [...discardNonReady([item]), ...removed.effects]);
    }
    case 'support.attachmentRetryRequested': {
      const item = support.outgoing.find((entry) => entry.localId === a.localId);
      const threadId = support.selectedThreadId;
      if (!item || item.phase !== 'failed' || item.failureCode === 'too_many' || item.failureCode === 'too_large' || threadId === null) {
        return result(support);
      }
      return result(
        updateItem(support, item.localId, (entry) => ({ ...entry, phase: 'uploading', failureCode: null, progress: undefined })),
        [{ kind: 'support.uploadAttachment', localId: item.localId, localPath: item.localPath, threadId }],
      );
    }
    case 'support.attachmentFetched':
      return withImage(support, a.attachmentId, { phase: 'ready', localPath: a.localPath });
    case 'support.attachmentFetchFailed':
      return withImage(support, a.attachmentId, { phase: 'failed', localPath: null });
    case 'support.attachmentOpenRequested':
    case 'support.attachmentSaveRequested': {
      const threadId = support.selectedThreadId;
      if (threadId === null) return result(support);
      const kind = a.type === 'support.attachmentOpenRequested' ? 'support.openAttachment' : 'support.saveAttachment';
      return result(support, [{ kind, threadId, attachmentId: a.attachmentId }]);
    }
    default:
      return result(support);
  }
}

function withImage(support: SupportSlice, attachmentId: string, image: SupportImage): Result {
  return result({ ...support, images: { ...support.images, [attachmentId]: image } });
}

function updateItem(support: SupportSlice, localId: string, change: (item: SupportOutgoingItem) => SupportOutgoingItem): SupportSlice {
  if (!support.outgoing.some((item) => item.localId === localId)) return support;
  return { ...support, outgoing: support.outgoing.map((item) => (item.localId === localId ? change(item) : item)) };
}

function conversationRequested(support: SupportSlice, threadId: string): Result {
  const same = threadId === support.selectedThreadId;
  let next: SupportSlice = { ...support, panelOpen: true, selectedThreadId: threadId, composingNewThread: false, lastError: null };
  let effects: Effect[];
  if (same) {
    effects = [{ kind: 'support.activate' }, ...markRead(next)];
  } else {
    next = { ...next, ...feedCleared, draft: '', subject: '', outgoing: [] };
    effects = [...discardNonReady(support.outgoing), { kind: 'support.activate' }, { kind: 'support.selectThread', threadId }];
  }
  const fetched = imageFetches(next);
  return result(fetched.slice, [...effects, ...fetched.effects]);
}

function topicChosen(support: SupportSlice, topic: SupportTopic): Result {
  if (!support.composingNewThread || topic === support.topic || !['vpn', 'proxy', 'payment', 'other'].includes(topic)) {
    return result(support);
  }
  const offered = offeredScopes(support.journals, topic);
  const removed = support.outgoing.filter((item) => item.journal !== null && !offered.includes(item.journal));
  const collecting = support.collectingJournal !== null && offered.includes(support.collectingJournal) ? support.collectingJournal : null;
  return result(
    { ...support, topic, outgoing: support.outgoing.filter((item) => !removed.includes(item)), collectingJournal: collecting },
    discardNonReady(removed),
  );
}

function attachmentPicked(support: SupportSlice, a: Extract<SupportAction, { type: 'support.attachmentPicked' }>): Result {
  const journal = a.journal ?? null;
  const base = journal !== null && support.collectingJournal === journal ? { ...support, collectingJournal: null } : support;
  let threadId: string | null | undefined;
  if (base.composingNewThread) threadId = canOpenThread(base) ? null : undefined;
  else threadId = selectedThread(base)?.isOpen ? (base.selectedThreadId ?? undefined) : undefined;
  if (threadId === undefined) return result(base, [{ kind: 'support.discardUpload', localId: a.localId }]);
  const item: SupportOutgoingItem = {
    localId: a.localId,
    fileName: a.fileName,
    sizeBytes: a.sizeBytes,
    localPath: a.localPath,
    phase: 'held',
    failureCode: null,
    attachmentId: null,
    journal,
  };
  const append = (entry: SupportOutgoingItem) => ({ ...base, outgoing: [...base.outgoing, entry] });
  if (base.outgoing.length >= base.limits.maxAttachments) return result(append({ ...item, phase: 'failed', failureCode: 'too_many' }));
  if (a.sizeBytes <= 0 || a.sizeBytes > base.limits.maxAttachmentBytes) {
    return result(append({ ...item, phase: 'failed', failureCode: 'too_large' }));
  }
  if (threadId === null) return result(append(item));
  return result(append({ ...item, phase: 'uploading' }), [
    { kind: 'support.uploadAttachment', localId: a.localId, localPath: a.localPath, threadId },
  ]);
}

function sendRequested(support: SupportSlice): Result {
  const body = support.draft.trim();
  if (support.composingNewThread) {
    if (body === '' || support.topic === null || !canOpenThread(support) || !attachmentsSettled(support)) return result(support);
    const held = support.outgoing.filter((item) => item.phase === 'held');
    const subject = support.topic === 'other' && support.subject.trim() !== '' ? support.subject.trim() : null;
    return result(
      {
        ...support,
        ...clearedComposer,
        carry: held.length > 0 ? { knownThreadIds: support.threads.map((t) => t.threadId), rows: held } : support.carry,
      },
      [{ kind: 'support.openThread', topic: support.topic, subject, body }],
    );
  }
  const thread = selectedThread(support);
  if ((body === '' && support.outgoing.length === 0) || !attachmentsSettled(support) || !thread?.isOpen) return result(support);
  return result({ ...support, draft: '', lastError: null, outgoing: [], replyToSeq: 0 }, [
    {
      kind: 'support.send',
      threadId: thread.threadId,
      body,
      attachmentIds: support.outgoing.flatMap((item) => (item.attachmentId !== null ? [item.attachmentId] : [])),
      replyToSeq: support.replyToSeq,
    },
  ]);
}

/** The carried attachments go as one message once every one of them has uploaded to the new thread. */
function autoSend(support: SupportSlice): Result {
  const threadId = support.autoSendThreadId;
  const ready = support.outgoing.every((item) => item.phase === 'ready' && item.attachmentId !== null);
  if (threadId === null || threadId !== support.selectedThreadId || support.outgoing.length === 0 || !ready) return result(support);
  return result({ ...support, outgoing: [], autoSendThreadId: null }, [
    { kind: 'support.send', threadId, body: '', attachmentIds: support.outgoing.flatMap((item) => item.attachmentId ?? []), replyToSeq: 0 },
  ]);
}

function applySnapshot(support: SupportSlice, snapshot: SupportView, onScreen: OnScreen): Result {
  const live = snapshot.connection === 'live' || snapshot.connection === 'syncing';
  const gone = (threadId: string | null) => {
    if (threadId === null) return false;
    const thread = snapshot.threads.find((t) => t.threadId === threadId);
    if (thread && !thread.isOpen) return true;
    return live && !thread;
  };
  const threads = snapshot.threads.filter((t) => t.isOpen);
  const selection = gone(snapshot.selectedThreadId) ? null : snapshot.selectedThreadId;
  const previousGone = gone(support.selectedThreadId);
  const sameSelection = selection === support.selectedThreadId;

  let next: SupportSlice = {
    ...support,
    threads,
    selectedThreadId: selection,
    images: sameSelection && snapshot.connection !== 'signed_out' ? support.images : {},
    feed: selection !== null ? snapshot.feed : [],
    pending: selection !== null || support.composingNewThread ? snapshot.pending : [],
    connection: snapshot.connection,
    operatorTyping: snapshot.operatorTyping,
    operatorOnline: snapshot.operatorOnline,
    hasMoreHistory: snapshot.hasMoreHistory,
    loadingHistory: snapshot.loadingHistory,
    lastError: snapshot.lastError,
    sendingAllowedAt: snapshot.sendingAllowedAt,
    retryAt: snapshot.retryAt,
    limits: snapshot.limits,
    restriction: snapshot.restriction,
  };
  if (previousGone) {
    next = { ...next, draft: support.composingNewThread ? support.draft : '', replyToSeq: 0, outgoing: [] };
  } else if (snapshot.recoveredDraft && snapshot.recoveredDraft !== support.takenDraft && support.draft.trim() === '') {
    // Taken once: a composer the user has emptied since stays empty.
    next = { ...next, draft: snapshot.recoveredDraft, takenDraft: snapshot.recoveredDraft };
  }
  if (!snapshot.recoveredDraft && next.takenDraft !== null) next = { ...next, takenDraft: null };
  if (snapshot.connection === 'unavailable') next = { ...next, available: false, panelOpen: false };
  if (previousGone) next = { ...next, detached: false };

  // Files dropped with a gone thread give back their staged bytes and stop uploading.
  const effects: Effect[] = previousGone ? discardNonReady(support.outgoing) : [];
  const carry = next.carry;
  if (carry !== null && selection !== null && !carry.knownThreadIds.includes(selection)) {
    next = {
      ...next,
      outgoing: [...next.outgoing, ...carry.rows.map((row) => ({ ...row, phase: 'uploading' as const, failureCode: null }))],
      carry: null,
      autoSendThreadId: selection,
    };
    for (const row of carry.rows) {
      effects.push({ kind: 'support.uploadAttachment', localId: row.localId, localPath: row.localPath, threadId: selection });
    }
  }

  const visible = supportVisible(next, onScreen.tab);
  const lastSeq = next.feed.at(-1)?.seq;
  const previousLast = support.feed.at(-1)?.seq;
  if (
    support.windowFocused &&
    visible &&
    sameSelection &&
    lastSeq !== undefined &&
    (previousLast === undefined || lastSeq > previousLast)
  ) {
    effects.push({ kind: 'support.markRead', upToSeq: lastSeq });
  }

  let shell: ShellPatch | undefined;
  if (support.windowFocused) {
    const replied = snapshot.threads.find((thread) => {
      const before = support.threads.find((t) => t.threadId === thread.threadId);
      return thread.lastEventFromAgent && thread.unreadCount > (before?.unreadCount ?? 0);
    });
    const reading = replied && replied.threadId === selection && visible;
    if (replied && !reading) {
      shell = {
        notice: {
          id: 'support.reply',
          tone: 'info',
          titleKey: 'support.reply.snackbar',
          actionKey: 'support.reply.open',
          action: { type: 'support.conversationRequested', threadId: replied.threadId },
        },
      };
    }
  }
  if (visible) {
    const fetched = imageFetches(next);
    next = fetched.slice;
    effects.push(...fetched.effects);
  }
  return result(next, effects, shell);
}
