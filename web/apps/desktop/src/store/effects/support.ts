import {
  BLOB_CACHE_BUDGET,
  MAX_ATTACHMENT_BYTES,
  PREVIEW_TYPES,
  checkDownloadLink,
  checkUploadTarget,
  contentTypeOf,
  downloadBytes,
  pastedFileName,
  saveName,
  uploadBytes,
  xhrSend,
  type FeedAttachment,
  type UploadSend,
} from '../../support/attachments';
import { SupportClient } from '../../support/client';
import { createSupportPorts } from '../../support/ports';
import { SupportError } from '../../support/protocol';
import { newOutboxRow } from '../../support/outbox';
import { toSupportView } from '../../support/view';
import type { Dispatch } from '../types';
import { GENERIC_ERROR, toAppError } from '../app-error';
import { clientIdentity } from '../client-identity';
import { logLines, type LogLine } from '../slices/logs';
import { supportViewed, type JournalScope, type JournalSurvey, type PastedFile, type SupportTopic } from '../slices/support';
import type { EffectContext } from './context';
import { typedRuns, type EffectRuns } from './handlers';

export type SupportEffect =
  | { readonly kind: 'support.activate' }
  | { readonly kind: 'support.deactivate' }
  | {
      readonly kind: 'support.send';
      readonly threadId: string;
      readonly body: string;
      readonly attachmentIds: readonly string[];
      readonly replyToSeq: number;
    }
  | { readonly kind: 'support.openThread'; readonly topic: SupportTopic; readonly subject: string | null; readonly body: string }
  | { readonly kind: 'support.selectThread'; readonly threadId: string | null }
  | { readonly kind: 'support.retry'; readonly clientMsgId: string }
  | { readonly kind: 'support.discard'; readonly clientMsgId: string }
  | { readonly kind: 'support.dismissFailure' }
  | { readonly kind: 'support.loadOlder' }
  | { readonly kind: 'support.typing'; readonly composing: boolean; readonly preview: string }
  | { readonly kind: 'support.markRead'; readonly upToSeq: number }
  | { readonly kind: 'support.viewing'; readonly viewing: boolean }
  | { readonly kind: 'support.pickAttachments'; readonly remaining: number }
  | { readonly kind: 'support.stagePasted'; readonly files: readonly PastedFile[] }
  | { readonly kind: 'support.uploadAttachment'; readonly localId: string; readonly localPath: string; readonly threadId: string }
  | { readonly kind: 'support.discardUpload'; readonly localId: string }
  | { readonly kind: 'support.surveyJournals' }
  | { readonly kind: 'support.collectJournal'; readonly journal: JournalScope }
  | { readonly kind: 'support.fetchAttachment'; readonly threadId: string; readonly attachmentId: string }
  | { readonly kind: 'support.openAttachment'; readonly threadId: string; readonly attachmentId: string }
  | { readonly kind: 'support.saveAttachment'; readonly threadId: string; readonly attachmentId: string };

const TOPIC_SUBJECT_KEYS: Readonly<Record<string, string>> = {
  vpn: 'support.topic.vpnWindows',
  proxy: 'support.topic.proxyWindows',
  payment: 'support.topic.paymentWindows',
};

const JOURNAL_DESCRIPTIONS: Readonly<Record<JournalScope, string>> = {
  vpn: 'connections through VPN servers and the service general entries; connections through proxies are not included',
  proxy: 'connections through proxies and the service general entries; connections through VPN servers are not included',
  service: 'the service general entries; the journal holds no connections',
};

const failureCode = (error: unknown): string => {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' && code !== '' ? code : 'attachment_unreachable';
};

export function surveyOf(lines: readonly LogLine[]): JournalSurvey {
  return {
    vpn: lines.filter((line) => line.route === 'vpn').length,
    proxy: lines.filter((line) => line.route === 'proxy').length,
    general: lines.filter((line) => line.route === null).length,
  };
}

const scopeHasRecords = (survey: JournalSurvey, scope: JournalScope) => (scope === 'service' ? survey.general : survey[scope]) > 0;

/** The text of a journal attachment: a header that says what it holds, then one tab-separated line per record. */
export function journalText(scope: JournalScope, lines: readonly LogLine[], now: Date, appVersion: string | null): string {
  const kept = lines.filter((line) => line.route === null || (scope !== 'service' && line.route === scope));
  const control = (char: string) => (char.codePointAt(0) ?? 0) < 32 || char === '\u007f';
  // Each run of control characters becomes one blank, so a record stays on its line and in its column.
  const clean = (message: string) =>
    [...message]
      .map((char) => (control(char) ? '\u0000' : char))
      .join('')
      .replace(/\0+/g, ' ')
      .trim();
  return (
    [
      `Ortavo journal: ${scope}`,
      `Scope: ${JOURNAL_DESCRIPTIONS[scope]}`,
      `Collected: ${now.toISOString()}`,
      `App version: ${appVersion ?? 'unknown'}`,
      `Entries: ${kept.length}`,
      'No addresses, keys or passwords are written to this journal.',
      '',
      ['time', 'level', 'connection', 'source', 'protocol', 'entry'].join('\t'),
      ...kept.map((line) =>
        [line.at, line.severity.toUpperCase(), line.route ?? '-', line.tab, line.protocol ?? '-', clean(line.message)].join('\t'),
      ),
    ].join('\n') + '\n'
  );
}

interface CacheEntry {
  readonly bytes: Uint8Array;
  readonly address: string;
  readonly size: number;
}

/** Downloaded attachments of the conversation in view, least recently used first, within a byte budget. */
class BlobCache {
  private entries = new Map<string, CacheEntry>();
  private reserved = 0;
  private inFlight = new Map<string, Promise<CacheEntry>>();
  private downloads = new Set<AbortController>();
  readonly saving = new Set<string>();
  private scope: string | null = null;
  private epoch = 0;

  constructor(private readonly context: EffectContext) {}

  sync(): void {
    const state = this.context.getState();
    const label = state.session.accountLabel;
    const key = label === null ? null : `${label}\u0000${state.support.selectedThreadId ?? ''}`;
    if (key === this.scope && key !== null) return;
    this.clear();
    this.scope = key;
  }

  clear(): void {
    this.epoch += 1;
    for (const download of this.downloads) download.abort();
    this.downloads.clear();
    for (const entry of this.entries.values()) URL.revokeObjectURL(entry.address);
    this.entries.clear();
    this.inFlight.clear();
    this.saving.clear();
    this.reserved = 0;
  }

  forget(attachmentId: string): void {
    const entry = this.entries.get(attachmentId);
    if (!entry) return;
    URL.revokeObjectURL(entry.address);
    this.reserved -= entry.size;
    this.entries.delete(attachmentId);
  }

  /** The attachment as the feed holds it, or "attachment_rejected" when it may not be fetched now. */
  check(threadId: string, attachmentId: string): FeedAttachment {
    this.sync();
    const state = this.context.getState();
    const attachment = state.support.feed.flatMap((item) => item.attachments).find((a) => a.attachmentId === attachmentId);
    const size = attachment?.sizeBytes;
    if (
      state.session.accountLabel === null ||
      state.support.selectedThreadId !== threadId ||
      !attachment ||
      !Number.isInteger(size) ||
      (size ?? 0) < 1 ||
      (size ?? 0) > MAX_ATTACHMENT_BYTES
    ) {
      throw new SupportError(0, 'attachment_rejected');
    }
    return attachment;
  }

  fetch(threadId: string, attachmentId: string, dispatch: Dispatch): Promise<CacheEntry> {
    const cached = this.entries.get(attachmentId);
    if (cached) {
      this.entries.delete(attachmentId);
      this.entries.set(attachmentId, cached);
      return Promise.resolve(cached);
    }
    const running = this.inFlight.get(attachmentId);
    if (running) return running;
    const work = this.download(threadId, attachmentId, dispatch).finally(() => {
      if (this.inFlight.get(attachmentId) === work) this.inFlight.delete(attachmentId);
    });
    this.inFlight.set(attachmentId, work);
    return work;
  }

  private async download(threadId: string, attachmentId: string, dispatch: Dispatch): Promise<CacheEntry> {
    const attachment = this.check(threadId, attachmentId);
    const size = attachment.sizeBytes;
    while (this.reserved + size > BLOB_CACHE_BUDGET && this.entries.size > 0) {
      const oldest = this.entries.keys().next().value as string;
      this.forget(oldest);
      dispatch({ type: 'support.attachmentFetchFailed', attachmentId: oldest });
    }
    if (this.reserved + size > BLOB_CACHE_BUDGET) throw new SupportError(0, 'attachment_rejected');
    const epoch = this.epoch;
    this.reserved += size;
    const controller = new AbortController();
    this.downloads.add(controller);
    try {
      const answer = await this.context.host.ipcCall('support.attachmentLink', { threadId, attachmentId, variant: 'original' });
      if (!answer.link) throw new SupportError(0, typeof answer.refused === 'string' ? answer.refused : 'attachment_rejected');
      const link = checkDownloadLink(answer.link, attachment, this.context.now());
      if (link instanceof SupportError) throw link;
      const bytes = await downloadBytes(link, attachment, controller.signal);
      this.check(threadId, attachmentId);
      if (controller.signal.aborted || epoch !== this.epoch) throw new SupportError(0, 'upload_aborted');
      const entry = { bytes, size, address: URL.createObjectURL(new Blob([bytes as BlobPart], { type: attachment.contentType })) };
      this.entries.set(attachmentId, entry);
      return entry;
    } catch (error) {
      if (epoch === this.epoch) this.reserved -= size;
      throw error;
    } finally {
      this.downloads.delete(controller);
    }
  }
}

export interface SupportRuns {
  readonly runs: EffectRuns;
  dispose(): void;
}

/** The support effect handler's runs for one store: its client, its staged files and its blob cache. */
export function createSupportRuns(send: UploadSend = xhrSend): SupportRuns {
  let client: SupportClient | null = null;
  let unsubscribe: (() => void) | null = null;
  let cache: BlobCache | null = null;
  const staged = new Map<string, Uint8Array>();
  const uploads = new Map<string, AbortController>();

  const cacheOf = (context: EffectContext) => (cache ??= new BlobCache(context));

  const ensure = (context: EffectContext, dispatch: Dispatch): SupportClient => {
    if (client) return client;
    const state = context.getState();
    const identity = clientIdentity(typeof navigator === 'undefined' ? '' : navigator.userAgent, state.settings.appVersion);
    client = new SupportClient({
      client: identity,
      fingerprint: null,
      locale: null,
      ports: createSupportPorts(
        (op, params) => context.host.ipcCall(op, params),
        () => dispatch({ type: 'support.unavailable' }),
      ),
    });
    const current = client;
    unsubscribe = current.subscribe(() => dispatch({ type: 'support.snapshotChanged', snapshot: toSupportView(current.snapshot()) }));
    return current;
  };

  const stage = (bytes: Uint8Array) => {
    const localId = crypto.randomUUID();
    staged.set(localId, bytes);
    return localId;
  };

  const preview = async (effect: { threadId: string; attachmentId: string }, dispatch: Dispatch, context: EffectContext) => {
    const blobs = cacheOf(context);
    const attachment = blobs.check(effect.threadId, effect.attachmentId);
    if (!PREVIEW_TYPES.has(attachment.contentType)) throw new SupportError(0, 'attachment_rejected');
    if (context.getState().support.images[effect.attachmentId]?.phase === 'failed') blobs.forget(effect.attachmentId);
    const entry = await blobs.fetch(effect.threadId, effect.attachmentId, dispatch);
    dispatch({ type: 'support.attachmentFetched', attachmentId: effect.attachmentId, localPath: entry.address });
  };

  const readJournal = async (context: EffectContext): Promise<LogLine[] | null> => {
    try {
      const answer = await context.host.ipcCall('logs.read', { limit: 5000 });
      return answer.available === true ? logLines(answer.records) : null;
    } catch {
      return null;
    }
  };

  const runs = typedRuns<SupportEffect>({
    'support.activate': (_effect, dispatch, _signal, context) => {
      cacheOf(context).sync();
      const state = context.getState();
      const current = ensure(context, dispatch);
      current.setIdentity(state.session.accountLabel);
      current.setLocale(state.settings.locale);
      current.setViewing(supportViewed(state.support, state.shell.activeTab));
      if (context.supportThreadId !== undefined) current.selectThread(context.supportThreadId);
      if (state.session.phase.kind !== 'loading') current.activate();
    },
    'support.deactivate': (_effect, _dispatch, _signal, context) => {
      cacheOf(context).clear();
      client?.deactivate();
    },
    'support.send': (effect, dispatch, _signal, context) => {
      ensure(context, dispatch).enqueue(
        newOutboxRow(
          {
            clientMsgId: crypto.randomUUID(),
            op: 'send',
            threadId: effect.threadId,
            body: effect.body,
            attachmentIds: [...effect.attachmentIds],
            replyToSeq: effect.replyToSeq > 0 ? effect.replyToSeq : null,
          },
          context.now(),
        ),
      );
    },
    'support.openThread': (effect, dispatch, _signal, context) => {
      const key = TOPIC_SUBJECT_KEYS[effect.topic];
      const subject = key !== undefined ? context.i18n().t(key) : effect.subject;
      ensure(context, dispatch).enqueue(
        newOutboxRow(
          { clientMsgId: crypto.randomUUID(), op: 'thread.create', body: effect.body, subject: subject?.trim() || null },
          context.now(),
        ),
      );
    },
    'support.selectThread': (effect, dispatch, _signal, context) => {
      cacheOf(context).clear();
      ensure(context, dispatch).selectThread(context.supportThreadId ?? effect.threadId);
    },
    'support.retry': (effect) => client?.retry(effect.clientMsgId),
    'support.discard': (effect) => client?.discard(effect.clientMsgId),
    'support.dismissFailure': () => client?.dismissFailure(),
    'support.loadOlder': () => client?.loadOlder(),
    'support.typing': (effect) => client?.noteTyping(effect.composing, effect.preview),
    'support.markRead': (effect) => client?.markRead(effect.upToSeq),
    'support.viewing': (effect) => client?.setViewing(effect.viewing),

    async 'support.pickAttachments'(effect, dispatch, _signal, context) {
      if (effect.remaining <= 0) return;
      try {
        const choice = await context.host.openAttachment();
        if (!choice.chosen) return;
        const bytes = await context.host.takeAttachment();
        const localId = stage(bytes);
        dispatch({ type: 'support.attachmentPicked', localId, fileName: choice.fileName, sizeBytes: choice.size, localPath: localId });
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
    async 'support.stagePasted'(effect, dispatch, _signal, context) {
      const at = new Date(context.now());
      let position = 0;
      try {
        for (const file of effect.files) {
          if (file.size <= 0) continue;
          position += 1;
          const fileName = pastedFileName(file.name, file.type, at, position);
          // A file that no upload may carry is listed as too large without reading it: a pasted video of
          // gigabytes would otherwise sit in memory whole.
          if (file.size > MAX_ATTACHMENT_BYTES) {
            const localId = crypto.randomUUID();
            dispatch({ type: 'support.attachmentPicked', localId, fileName, sizeBytes: file.size, localPath: localId });
            continue;
          }
          const bytes = file.data ?? new Uint8Array(await (file as unknown as Blob).arrayBuffer());
          const localId = stage(bytes);
          dispatch({ type: 'support.attachmentPicked', localId, fileName, sizeBytes: bytes.length, localPath: localId });
        }
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
    async 'support.uploadAttachment'(effect, dispatch, _signal, context) {
      const bytes = staged.get(effect.localPath);
      if (!bytes) {
        dispatch({ type: 'support.attachmentUploadFailed', localId: effect.localId, code: 'attachment_gone' });
        return;
      }
      const controller = new AbortController();
      uploads.set(effect.localId, controller);
      try {
        const item = context.getState().support.outgoing.find((entry) => entry.localId === effect.localId);
        const fileName = item?.fileName ?? 'file';
        const contentType = item?.journal ? 'text/plain' : contentTypeOf(fileName);
        const answer = await context.host.ipcCall('support.attachmentIntent', {
          threadId: effect.threadId,
          fileName,
          contentType,
          sizeBytes: bytes.length,
        });
        const intent = answer.intent as { attachmentId?: unknown; upload?: unknown } | null | undefined;
        if (!intent) throw new SupportError(0, typeof answer.refused === 'string' && answer.refused !== '' ? answer.refused : 'rejected');
        // The target comes from outside: the user's file goes nowhere but to the support host.
        const target = checkUploadTarget(intent.upload);
        if (target instanceof SupportError) throw target;
        if (typeof intent.attachmentId !== 'string') throw new SupportError(0, 'rejected');
        // Whole hundredths are all a bar can show; finer reports would only re-render the list.
        let shown = -1;
        const progressed = (fraction: number) => {
          const hundredths = Math.floor(fraction * 100);
          if (hundredths === shown) return;
          shown = hundredths;
          dispatch({ type: 'support.attachmentUploadProgressed', localId: effect.localId, progress: hundredths / 100 });
        };
        await uploadBytes(target, bytes, contentType, controller.signal, progressed, send);
        staged.delete(effect.localPath);
        dispatch({ type: 'support.attachmentUploaded', localId: effect.localId, attachmentId: intent.attachmentId });
      } catch (error) {
        const code = controller.signal.aborted ? 'upload_aborted' : failureCode(error);
        dispatch({ type: 'support.attachmentUploadFailed', localId: effect.localId, code });
      } finally {
        if (uploads.get(effect.localId) === controller) uploads.delete(effect.localId);
      }
    },
    'support.discardUpload': (effect) => {
      uploads.get(effect.localId)?.abort();
      uploads.delete(effect.localId);
      staged.delete(effect.localId);
    },
    async 'support.surveyJournals'(_effect, dispatch, _signal, context) {
      const lines = await readJournal(context);
      dispatch({ type: 'support.journalsSurveyed', survey: lines === null ? null : surveyOf(lines) });
    },
    async 'support.collectJournal'(effect, dispatch, _signal, context) {
      const lines = await readJournal(context);
      const survey = lines === null ? null : surveyOf(lines);
      if (survey !== null) dispatch({ type: 'support.journalsSurveyed', survey });
      if (lines === null || survey === null || !scopeHasRecords(survey, effect.journal)) {
        dispatch({ type: 'support.journalCollectFailed', journal: effect.journal });
        dispatch({
          type: 'shell.noticeRequested',
          notice:
            survey === null
              ? { id: 'support-journal', tone: 'failure', titleKey: 'support.journal.failedWindows' }
              : { id: 'support-journal', tone: 'info', titleKey: 'support.journal.emptyWindows' },
        });
        return;
      }
      const now = new Date(context.now());
      const bytes = new TextEncoder().encode(journalText(effect.journal, lines, now, context.getState().settings.appVersion));
      const localId = stage(bytes);
      dispatch({
        type: 'support.attachmentPicked',
        localId,
        localPath: localId,
        sizeBytes: bytes.length,
        journal: effect.journal,
        fileName: `ortavo-${effect.journal}-journal-${now.toISOString().slice(0, 10)}.txt`,
      });
    },
    async 'support.fetchAttachment'(effect, dispatch, _signal, context) {
      try {
        await preview(effect, dispatch, context);
      } catch {
        if (context.getState().support.selectedThreadId === effect.threadId) {
          dispatch({ type: 'support.attachmentFetchFailed', attachmentId: effect.attachmentId });
        }
      }
    },
    async 'support.openAttachment'(effect, dispatch, _signal, context) {
      try {
        await preview(effect, dispatch, context);
      } catch {
        dispatch({ type: 'support.attachmentFetchFailed', attachmentId: effect.attachmentId });
        dispatch({ type: 'shell.effectFailed', error: GENERIC_ERROR });
      }
    },
    async 'support.saveAttachment'(effect, dispatch, _signal, context) {
      const blobs = cacheOf(context);
      if (blobs.saving.has(effect.attachmentId)) return;
      blobs.saving.add(effect.attachmentId);
      try {
        const entry = await blobs.fetch(effect.threadId, effect.attachmentId, dispatch);
        const attachment = blobs.check(effect.threadId, effect.attachmentId);
        await context.host.saveAttachmentFile(saveName(attachment.fileName, attachment.attachmentId, attachment.contentType), entry.bytes);
      } catch {
        dispatch({ type: 'shell.effectFailed', error: GENERIC_ERROR });
      } finally {
        blobs.saving.delete(effect.attachmentId);
      }
    },
  });

  return {
    runs,
    dispose() {
      unsubscribe?.();
      client?.stop();
      client = null;
      cache?.clear();
      for (const upload of uploads.values()) upload.abort();
      uploads.clear();
      staged.clear();
    },
  };
}
