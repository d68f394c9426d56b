import { TypingGate } from './gates';
import { OUTBOX_CAPACITY, Outbox, frameOfRow, type SupportOutboxRow } from './outbox';
import {
  DEFAULT_LIMITS,
  NIL_THREAD_ID,
  codePointLength,
  encodeClientFrame,
  hasForbiddenCharacters,
  mergeEvents,
  restrictionActive,
  type ClientFrame,
  type ServerFrame,
  type ServerFrameOf,
  type SupportEvent,
  type SupportHistoryPage,
  type SupportLimits,
  type SupportRestriction,
  type SupportThread,
} from './protocol';
import {
  closedLink,
  emptyFeed,
  freshPace,
  newPerson,
  noHistoryRetry,
  noNotices,
  noSubscription,
  type Activation,
  type Backoff,
  type Feed,
  type HistoryRetry,
  type Link,
  type Notices,
  type Pace,
  type Person,
  type Subscription,
  type View,
} from './session-state';
import { chooseThread, createdThread, summaryAfter, withThread } from './threads';

export type SupportStage = 'idle' | 'signed_out' | 'connecting' | 'waiting' | 'syncing' | 'live' | 'suspended' | 'unavailable';

export type SessionInput =
  | { readonly type: 'activate' }
  | { readonly type: 'deactivate' }
  | { readonly type: 'identity'; readonly fingerprint: string | null }
  | { readonly type: 'ticket.minted'; readonly url: string }
  | { readonly type: 'ticket.failed'; readonly code: string }
  | { readonly type: 'connected'; readonly locale: string | null }
  | { readonly type: 'socket.failed' }
  | { readonly type: 'frame'; readonly frame: ServerFrame }
  | { readonly type: 'reconnect.scheduled'; readonly at: number }
  | { readonly type: 'enqueue'; readonly row: SupportOutboxRow }
  | { readonly type: 'retry'; readonly clientMsgId: string }
  | { readonly type: 'discard'; readonly clientMsgId: string }
  | { readonly type: 'typed'; readonly composing: boolean; readonly preview?: string }
  | { readonly type: 'read'; readonly upToSeq: number }
  | { readonly type: 'thread.select'; readonly threadId: string | null }
  | { readonly type: 'viewing'; readonly viewing: boolean }
  | { readonly type: 'history.older' }
  | { readonly type: 'history.loaded'; readonly page: SupportHistoryPage }
  | { readonly type: 'history.failed'; readonly code: string | null }
  | { readonly type: 'failure.dismiss' }
  | { readonly type: 'tick' };

export type SessionOutput =
  | { readonly kind: 'ticket.mint' }
  | { readonly kind: 'socket.open'; readonly url: string }
  | { readonly kind: 'send'; readonly frame: ClientFrame }
  | { readonly kind: 'socket.close'; readonly code: number }
  | { readonly kind: 'reconnect.schedule'; readonly attempt: number }
  | { readonly kind: 'wake'; readonly at: number }
  | { readonly kind: 'outbox.persist'; readonly messages: readonly SupportOutboxRow[] }
  | { readonly kind: 'outbox.erase' }
  | { readonly kind: 'history.load'; readonly threadId: string; readonly beforeSeq: number | null; readonly limit: number };

export interface SupportSnapshot {
  readonly connection: SupportStage;
  readonly threads: readonly SupportThread[];
  readonly selectedThreadId: string | null;
  readonly events: readonly SupportEvent[];
  readonly outbox: readonly SupportOutboxRow[];
  readonly limits: SupportLimits;
  readonly agentTyping: boolean;
  readonly agentOnline: boolean;
  readonly hasMoreHistory: boolean;
  readonly isLoadingHistory: boolean;
  readonly lastError: string | null;
  readonly recoveredDraft: string | null;
  readonly sendingAllowedAt: number | null;
  readonly retryAt: number | null;
  readonly restriction: SupportRestriction | null;
}

export interface SessionIdentity {
  readonly platform: string;
  readonly appVersion: string;
  readonly build?: number;
  readonly newId: () => string;
}

/** How long the session waits for the server; shorter in tests. */
export interface SessionDeadlines {
  /** From the hello to "ready". */
  readonly readyMs: number;
  /** From a "resume" to its acknowledgement. */
  readonly resumeMs: number;
  /** How long a link must have stayed up before its loss starts the reconnect backoff afresh. */
  readonly stableLinkMs: number;
}

export const DEFAULT_DEADLINES: SessionDeadlines = { readyMs: 15000, resumeMs: 15000, stableLinkMs: 30000 };

const PENDING_READS = 32;
const PING_TIMEOUT_MS = 60000;

/**
 * The support chat's state machine. It opens nothing and waits for nothing: each input, with the time, gives the
 * outputs that the client carries out.
 */
export class SupportSession {
  private readonly identity: SessionIdentity;
  private readonly deadlines: SessionDeadlines;

  private stage: SupportStage = 'idle';
  private readonly activation: Activation = { active: false, ever: false };
  private person: Person = newPerson(null);
  private readonly view: View = { viewing: true, declared: false };
  private link: Link = closedLink();
  private readonly backoff: Backoff = { attempt: 0, retryAt: null };
  /** The server's limits from the last "ready". */
  private limits: SupportLimits = DEFAULT_LIMITS;

  private feed: Feed = emptyFeed();
  private subscription: Subscription = noSubscription();
  private historyRetry: HistoryRetry = noHistoryRetry();

  private readonly outbox = new Outbox();
  private readonly pace: Pace = freshPace();
  private readonly typing = new TypingGate();
  private notices: Notices = noNotices();

  // The input being handled: its time and the outputs it has given so far.
  private now = 0;
  private out: SessionOutput[] = [];

  constructor(identity: SessionIdentity, deadlines: Partial<SessionDeadlines> = {}) {
    this.identity = identity;
    this.deadlines = { ...DEFAULT_DEADLINES, ...deadlines };
  }

  handle(input: SessionInput, now: number): SessionOutput[] {
    this.now = now;
    this.out = [];
    this.outbox.unsaved = false;
    this.process(input);
    // Rows changed without a save of their own are saved once, after the frames that changed them.
    if (this.outbox.unsaved) this.persist();
    const wake = this.nextWake();
    if (wake !== null) this.out.push({ kind: 'wake', at: wake });
    return this.out;
  }

  snapshot(): SupportSnapshot {
    const { restriction } = this.notices;
    return {
      connection: this.stage,
      threads: this.person.threads,
      selectedThreadId: this.person.selectedThreadId,
      events: this.feed.events,
      outbox: this.outbox.rows,
      limits: this.limits,
      agentTyping: this.typing.isRemoteTyping(this.now),
      agentOnline: this.link.agentOnline,
      hasMoreHistory: this.feed.hasMoreHistory,
      isLoadingHistory: this.feed.isLoadingHistory,
      lastError: this.notices.lastError,
      recoveredDraft: this.notices.recoveredDraft,
      sendingAllowedAt: this.sendingAllowedAt(),
      retryAt: this.backoff.retryAt,
      restriction: restrictionActive(restriction, this.now) ? restriction : null,
    };
  }

  private process(input: SessionInput): void {
    switch (input.type) {
      case 'activate':
        return this.activate();
      case 'deactivate':
        return this.deactivate();
      case 'identity':
        return this.changeIdentity(input.fingerprint);
      case 'ticket.minted':
        if (this.activation.active && this.person.fingerprint !== null) this.emit({ kind: 'socket.open', url: input.url });
        return;
      case 'ticket.failed':
        return this.ticketFailed(input.code);
      case 'connected':
        return this.connected(input.locale);
      case 'socket.failed':
        return this.socketFailed();
      case 'frame':
        this.link.lastInboundAt = this.now;
        return this.frame(input.frame);
      case 'reconnect.scheduled':
        if (this.stage === 'connecting') {
          this.stage = 'waiting';
          this.backoff.retryAt = input.at;
        }
        return;
      case 'enqueue':
        return this.enqueue(input.row);
      case 'retry':
        return this.retry(input.clientMsgId);
      case 'discard':
        return this.discard(input.clientMsgId);
      case 'typed':
        return this.typed(input.composing, input.preview);
      case 'read':
        return this.read(input.upToSeq);
      case 'thread.select':
        return this.select(input.threadId);
      case 'viewing':
        this.view.viewing = input.viewing;
        this.view.declared = true;
        return this.announceView();
      case 'history.older':
        if (
          this.person.selectedThreadId !== null &&
          this.feed.hasMoreHistory &&
          !this.feed.isLoadingHistory &&
          this.historyRetry.at === null
        ) {
          this.loadHistory(this.feed.oldestLoadedSeq);
        }
        return;
      case 'history.loaded':
        return this.historyLoaded(input.page);
      case 'history.failed':
        return this.historyFailed(input.code);
      case 'failure.dismiss':
        this.notices.lastError = null;
        this.notices.recoveredDraft = null;
        this.historyRetry.error = null;
        return;
      case 'tick':
        return this.tick();
    }
  }

  // ---- lifecycle ----

  private activate(): void {
    if (this.activation.active) return;
    this.activation.active = true;
    this.activation.ever = true;
    if (this.person.fingerprint === null) {
      this.stage = 'signed_out';
      return;
    }
    if (this.stage === 'live') return;
    this.backoff.attempt = 0;
    this.startConnecting();
  }

  private deactivate(): void {
    if (!this.activation.active) return;
    this.activation.active = false;
    this.stage = 'suspended';
    this.emit({ kind: 'socket.close', code: 1000 });
    // The socket is detached, so no failure report follows: rows on their way must go back to the queue here.
    this.resetLink();
    this.persist();
  }

  private changeIdentity(fingerprint: string | null): void {
    if (fingerprint === this.person.fingerprint) return;
    this.forgetPerson(fingerprint);
    this.emit({ kind: 'socket.close', code: 1000 });
    this.resetLink();
    this.backoff.attempt = 0;
    this.backoff.retryAt = null;
    if (fingerprint === null) {
      this.stage = 'signed_out';
      this.emit({ kind: 'outbox.erase' });
    } else if (this.activation.active) {
      this.startConnecting();
    } else {
      this.stage = this.restingStage();
    }
  }

  private forgetPerson(fingerprint: string | null): void {
    this.person = newPerson(fingerprint);
    this.clearFeed();
    this.historyRetry = noHistoryRetry();
    this.notices = noNotices();
    this.link.agentOnline = false;
    this.typing.reset();
    this.outbox.clear();
    this.pace.composer.reset();
    this.pace.holdUntil = null;
  }

  private startConnecting(): void {
    this.stage = 'connecting';
    this.backoff.retryAt = null;
    this.emit({ kind: 'ticket.mint' });
  }

  private ticketFailed(code: string): void {
    this.notices.lastError = code;
    if (code === 'unauthorized' || code === 'session_expired') {
      this.stage = 'signed_out';
    } else if (code === 'protocol_mismatch' || code === 'support_not_configured') {
      this.stage = 'unavailable';
    } else {
      // Only a session that still wants a link tries again: a late failure after deactivation or sign-out
      // would otherwise keep minting tickets for nobody.
      this.retryOrRest();
    }
  }

  private scheduleReconnect(): void {
    this.stage = 'connecting';
    this.emit({ kind: 'reconnect.schedule', attempt: this.backoff.attempt });
    this.backoff.attempt += 1;
  }

  /** What a lost socket takes with it. */
  private resetLink(): void {
    // A server that accepts and drops at once would otherwise be asked again as fast as the first attempt.
    const { readyAt } = this.link;
    if (readyAt !== null && this.now - readyAt >= this.deadlines.stableLinkMs) this.backoff.attempt = 0;
    this.link = closedLink();
    this.typing.reset();
    this.subscription = noSubscription();
    this.outbox.requeueSending();
  }

  private socketFailed(): void {
    this.resetLink();
    this.retryOrRest();
  }

  private retryOrRest(): void {
    if (this.person.fingerprint === null) {
      this.stage = 'signed_out';
    } else if (this.activation.active) {
      this.scheduleReconnect();
    } else {
      this.stage = this.restingStage();
      this.persist();
    }
  }

  private restingStage(): SupportStage {
    return this.activation.ever ? 'suspended' : 'idle';
  }

  private connected(locale: string | null): void {
    this.feed.isLoadingHistory = false;
    this.link.pingSentAt = null;
    this.link.lastInboundAt = this.now;
    this.link.locale = locale;
    this.link.helloSentAt = this.now;
    const selected = this.person.selectedThreadId;
    const { appliedSeq } = this.feed;
    const subscribe = selected !== null && appliedSeq > 0 ? [{ threadId: selected, sinceSeq: appliedSeq }] : [];
    this.subscription.threadId = subscribe.length > 0 ? selected : null;
    const view = this.view.declared ? this.wantedView() : undefined;
    this.link.sentView = view;
    const client = { platform: this.identity.platform, appVersion: this.identity.appVersion };
    this.emit({
      kind: 'send',
      frame: {
        type: 'hello',
        client: this.identity.build === undefined ? client : { ...client, build: this.identity.build },
        ...(locale !== null ? { locale } : {}),
        ...(subscribe.length > 0 ? { subscribe } : {}),
        ...(view !== undefined ? { view: { threadId: view } } : {}),
      },
    });
  }

  // ---- frames ----

  private frame(frame: ServerFrame): void {
    switch (frame.type) {
      case 'ready':
        return this.ready(frame);
      case 'event':
        return this.eventFrame(frame);
      case 'ack':
        return this.ack(frame);
      case 'error':
        return this.error(frame);
      case 'typing':
        if (frame.threadId === this.person.selectedThreadId && frame.actorKind !== 'user') {
          this.typing.note(frame.state, this.now + this.limits.typingTtlMs);
        }
        return;
      case 'presence':
        if (frame.threadId === this.person.selectedThreadId) {
          this.link.agentOnline = frame.participants.some((p) => p.actorKind === 'agent' && p.state === 'online');
        }
        return;
      case 'pong':
        this.link.pingSentAt = null;
        return;
    }
  }

  private ready(frame: ServerFrameOf<'ready'>): void {
    // The backoff starts afresh only once this link has stayed up (see resetLink).
    if (this.link.readyAt === null) this.link.readyAt = this.now;
    this.link.helloSentAt = null;
    this.backoff.retryAt = null;
    this.limits = frame.limits;
    this.pace.link.setCapacity(frame.limits.sendPer10s);
    this.pace.composer.setCapacity(frame.limits.sendPer10s);
    this.typing.minimumIntervalMs = frame.limits.typingMinIntervalMs;
    this.person.threads = frame.threads;
    this.notices.restriction = frame.restriction;

    const chosen = chooseThread(this.person.threads, this.person.selectedThreadId);
    if (chosen !== this.person.selectedThreadId) {
      this.person.selectedThreadId = chosen;
      this.clearFeed();
    }
    const thread = this.selectedThread();
    if (thread === undefined) {
      this.stage = 'live';
      this.transmit();
    } else if (this.feed.appliedSeq >= thread.lastSeq) {
      this.stage = 'live';
      this.subscribeIfNeeded();
      this.transmit();
    } else if (this.feed.appliedSeq === 0) {
      this.stage = 'syncing';
      this.loadHistory(null);
    } else {
      this.stage = 'syncing';
    }
    this.announceView();
  }

  private eventFrame(frame: ServerFrameOf<'event'>): void {
    const { event } = frame;
    if (frame.transient && event.kind === 'thread_purged') return this.purge(event.threadId);

    this.updateSummary(event);
    if (!frame.catchup) {
      if (event.meta.kind === 'account_restricted') {
        this.notices.restriction = { reason: event.meta.reason ?? 'manual', until: event.meta.until };
      } else if (event.meta.kind === 'account_unrestricted') {
        this.notices.restriction = null;
      }
    }
    if (event.threadId !== this.person.selectedThreadId) return;

    const { appliedSeq } = this.feed;
    if (this.stage === 'live' && !frame.catchup && appliedSeq > 0 && event.seq > appliedSeq + 1) {
      this.subscription.buffered.push(event);
      if (!this.subscription.resuming) this.resume();
      return;
    }
    this.apply([event]);
    this.drainBuffer();
  }

  private purge(threadId: string): void {
    this.person.purgedThreadIds.add(threadId);
    if (this.notices.lastError === 'not_your_thread') this.notices.lastError = null;
    this.person.threads = this.person.threads.filter((t) => t.threadId !== threadId);
    this.outbox.removeThread(threadId);
    if (this.person.selectedThreadId === threadId) {
      this.person.selectedThreadId = null;
      this.clearFeed();
    }
    this.persist();
  }

  private updateSummary(event: SupportEvent): void {
    const { threads, selectedThreadId } = this.person;
    const thread = threads.find((t) => t.threadId === event.threadId);
    if (thread === undefined || event.seq <= thread.lastSeq) return;
    const watched = this.view.viewing && selectedThreadId === event.threadId;
    this.person.threads = withThread(threads, event.threadId, (t) => summaryAfter(t, event, watched));
  }

  private apply(events: readonly SupportEvent[]): void {
    if (events.length === 0) return;
    this.feed.events = mergeEvents(this.feed.events, events);
    this.feed.appliedSeq = Math.max(this.feed.appliedSeq, ...events.map((e) => e.seq));
    const delivered = new Map<string, number>();
    for (const event of events) if (event.clientMsgId !== null) delivered.set(event.clientMsgId, event.seq);
    if (delivered.size > 0) {
      this.outbox.update(
        (row) => delivered.has(row.clientMsgId) && (row.status !== 'delivered' || row.seq !== delivered.get(row.clientMsgId)),
        (row) => ({ ...row, status: 'delivered', seq: delivered.get(row.clientMsgId) ?? null, failureCode: null, retryAt: null }),
      );
    }
    const thread = this.selectedThread();
    if (this.stage === 'syncing' && thread !== undefined && this.feed.appliedSeq >= thread.lastSeq) {
      this.stage = 'live';
      this.transmit();
    }
  }

  private drainBuffer(): void {
    const { buffered } = this.subscription;
    if (buffered.length === 0) return;
    const sorted = [...buffered].sort((a, b) => a.seq - b.seq);
    const taken: SupportEvent[] = [];
    const kept: SupportEvent[] = [];
    for (const event of sorted) {
      if (event.seq <= this.feed.appliedSeq + 1 + taken.length) taken.push(event);
      else kept.push(event);
    }
    this.subscription.buffered = kept;
    this.apply(taken);
  }

  private resume(): void {
    const threadId = this.person.selectedThreadId;
    if (threadId === null) return;
    this.subscription.resuming = true;
    this.subscription.resumeSentAt = this.now;
    this.emit({
      kind: 'send',
      frame: { type: 'resume', clientMsgId: this.identity.newId(), threadId, sinceSeq: this.feed.appliedSeq },
    });
  }

  private ack(frame: ServerFrameOf<'ack'>): void {
    if (frame.op === 'read') {
      this.person.pendingReadIds.delete(frame.clientMsgId);
      return;
    }
    if (frame.op === 'resume') {
      if (frame.threadId === null || frame.threadId !== this.person.selectedThreadId) return;
      this.subscription.resuming = false;
      this.feed.appliedSeq = Math.max(this.feed.appliedSeq, frame.seq ?? 0);
      const { buffered } = this.subscription;
      this.subscription.buffered = [];
      this.apply(buffered);
      if (frame.live) this.stage = 'live';
      this.transmit();
      return;
    }
    const row = this.outbox.find((r) => r.clientMsgId === frame.clientMsgId && r.op === frame.op);
    if (row === undefined) return;
    if (frame.op === 'thread.create') {
      if (frame.threadId === null) return;
      this.threadCreated(row, frame);
    } else if (frame.op === 'send') {
      if (frame.duplicate) this.outbox.remove(row.clientMsgId);
      else
        this.outbox.update(
          (r) => r === row,
          (r) => ({ ...r, status: 'delivered', seq: frame.seq }),
        );
    } else {
      return;
    }
    this.persist();
  }

  private threadCreated(row: SupportOutboxRow, frame: ServerFrameOf<'ack'>): void {
    const threadId = frame.threadId ?? NIL_THREAD_ID;
    if (frame.duplicate) this.outbox.remove(row.clientMsgId);
    else
      this.outbox.update(
        (r) => r === row,
        (r) => ({ ...r, status: 'delivered', seq: frame.seq, threadId }),
      );
    if (!this.person.threads.some((t) => t.threadId === threadId)) {
      const at = frame.createdAt ?? new Date(this.now).toISOString();
      this.person.threads = [...this.person.threads, createdThread(threadId, row.subject, frame.seq ?? 0, at)];
    }
    // The server subscribes the creator itself: the first event of the thread follows this acknowledgement.
    this.person.selectedThreadId = threadId;
    this.clearFeed();
    this.stage = 'live';
    this.subscription.threadId = threadId;
    this.announceView();
    this.transmit();
  }

  private error(frame: ServerFrameOf<'error'>): void {
    const row = frame.clientMsgId === null ? undefined : this.outbox.find((r) => r.clientMsgId === frame.clientMsgId);
    if (frame.code === 'not_your_thread' && row === undefined) {
      if (frame.clientMsgId !== null && this.person.pendingReadIds.delete(frame.clientMsgId)) return;
      if (frame.threadId !== null && this.person.purgedThreadIds.has(frame.threadId)) return;
    }
    this.notices.lastError = frame.code;
    if (frame.code === 'account_blocked') {
      this.notices.restriction = frame.restriction ?? this.notices.restriction ?? { reason: 'manual', until: null };
    }
    if (frame.code === 'seq_gap' && this.person.selectedThreadId !== null && !this.subscription.resuming) this.resume();
    if (row !== undefined) {
      this.rowRefused(row, frame);
      this.persist();
    }
    if (frame.fatal) {
      this.emit({ kind: 'socket.close', code: frame.closeCode ?? 1000 });
      this.socketFailed();
    }
  }

  private rowRefused(row: SupportOutboxRow, frame: ServerFrameOf<'error'>): void {
    switch (frame.code) {
      case 'rate_limited': {
        const retryAt = this.now + (frame.retryAfterMs ?? 500);
        this.outbox.update(
          (r) => r === row,
          (r) => ({ ...r, status: 'queued', retryAt }),
        );
        this.pace.holdUntil = Math.max(this.pace.holdUntil ?? 0, retryAt);
        return;
      }
      case 'thread_closed':
      case 'thread_limit_reached':
      case 'account_blocked':
        this.outbox.remove(row.clientMsgId);
        this.notices.recoveredDraft = row.body;
        if (frame.code === 'thread_closed') this.markSelectedClosed();
        return;
      default:
        this.outbox.update(
          (r) => r === row,
          (r) => ({ ...r, status: 'failed', failureCode: frame.code }),
        );
    }
  }

  private markSelectedClosed(): void {
    const at = new Date(this.now).toISOString();
    this.person.threads = withThread(this.person.threads, this.person.selectedThreadId, (thread) => ({
      ...thread,
      status: 'closed',
      updatedAt: at,
      closedAt: thread.closedAt ?? at,
    }));
  }

  // ---- the user's doings ----

  private enqueue(row: SupportOutboxRow): void {
    if (this.person.fingerprint === null) return;
    if (hasForbiddenCharacters(row.body)) {
      this.notices.lastError = 'invalid_argument';
      if (this.outbox.size >= OUTBOX_CAPACITY) {
        this.notices.recoveredDraft = row.body;
      } else {
        this.outbox.add({ ...row, status: 'failed', failureCode: 'invalid_argument' });
        this.persist();
      }
      return;
    }
    const refusal =
      row.attachmentIds.length > this.limits.maxAttachmentsPerMessage
        ? 'attachment_rejected'
        : codePointLength(row.body) > this.limits.maxBodyChars
          ? 'body_too_long'
          : row.body === '' && row.attachmentIds.length === 0
            ? 'body_empty'
            : row.subject !== null && codePointLength(row.subject) > this.limits.maxSubjectChars
              ? 'invalid_argument'
              : null;
    if (refusal !== null) {
      this.notices.lastError = refusal;
      return;
    }
    if (row.op !== 'command' && this.sendingAllowedAt() !== null) {
      this.notices.lastError = 'rate_limited';
      this.notices.recoveredDraft = row.body;
      return;
    }
    if (this.outbox.size >= OUTBOX_CAPACITY) {
      this.notices.lastError = 'internal_error';
      return;
    }
    if (row.op !== 'command') this.pace.composer.allows(this.now);
    this.outbox.add(row);
    this.notices.lastError = null;
    this.notices.recoveredDraft = null;
    this.persist();
    if (this.typing.isAnnouncing && this.stage === 'live' && row.threadId !== NIL_THREAD_ID && this.typing.shouldAnnounceStop()) {
      this.emit({ kind: 'send', frame: { type: 'typing', threadId: row.threadId, state: 'stop' } });
    }
    this.transmit();
  }

  private retry(clientMsgId: string): void {
    const row = this.outbox.find((r) => r.clientMsgId === clientMsgId);
    if (row === undefined || row.status !== 'failed') return;
    this.outbox.update(
      (r) => r === row,
      (r) => ({ ...r, status: 'queued', failureCode: null, retryAt: null }),
    );
    this.notices.lastError = null;
    this.persist();
    this.transmit();
  }

  private discard(clientMsgId: string): void {
    if (!this.outbox.has(clientMsgId)) return;
    this.outbox.remove(clientMsgId);
    this.persist();
  }

  private typed(composing: boolean, preview: string | undefined): void {
    const threadId = this.person.selectedThreadId;
    if (this.stage !== 'live' || threadId === null) return;
    if (composing) {
      if (!this.typing.shouldAnnounceStart(this.now)) return;
      const limit = this.limits.typingPreviewMaxChars;
      const cut = limit > 0 && preview !== undefined ? [...preview.trim()].slice(0, limit).join('') : '';
      this.emit({ kind: 'send', frame: { type: 'typing', threadId, state: 'start', ...(cut !== '' ? { preview: cut } : {}) } });
    } else if (this.typing.shouldAnnounceStop()) {
      this.emit({ kind: 'send', frame: { type: 'typing', threadId, state: 'stop' } });
    }
  }

  private read(upToSeq: number): void {
    const thread = this.selectedThread();
    if (thread === undefined || upToSeq <= 0) return;
    if (thread.unreadCount === 0 && this.stage !== 'live') return;
    if (upToSeq >= thread.lastSeq && thread.unreadCount !== 0) {
      this.person.threads = withThread(this.person.threads, thread.threadId, (t) => ({ ...t, unreadCount: 0 }));
    }
    if (this.stage !== 'live') return;
    const clientMsgId = this.identity.newId();
    const pending = this.person.pendingReadIds;
    pending.add(clientMsgId);
    if (pending.size > PENDING_READS) {
      const oldest = pending.values().next().value;
      if (oldest !== undefined) pending.delete(oldest);
    }
    this.emit({ kind: 'send', frame: { type: 'read', clientMsgId, threadId: thread.threadId, upToSeq } });
  }

  private select(threadId: string | null): void {
    if (threadId === this.person.selectedThreadId) return;
    this.person.selectedThreadId = threadId;
    this.clearFeed();
    this.link.agentOnline = false;
    this.typing.reset();
    this.historyRetry.at = null;
    this.historyRetry.attempt = 0;
    const thread = this.selectedThread();
    if (thread !== undefined && thread.lastSeq > 0) {
      if (this.stage === 'live' || this.stage === 'syncing') {
        this.stage = 'syncing';
        this.loadHistory(null);
      }
    } else {
      if (this.stage === 'syncing') this.stage = 'live';
      this.subscribeIfNeeded();
      this.transmit();
    }
    this.announceView();
  }

  // ---- history ----

  private loadHistory(beforeSeq: number | null): void {
    const threadId = this.person.selectedThreadId;
    if (threadId === null) return;
    this.feed.isLoadingHistory = true;
    this.historyRetry.at = null;
    this.emit({ kind: 'history.load', threadId, beforeSeq, limit: this.limits.historyPageMax });
  }

  private historyLoaded(page: SupportHistoryPage): void {
    this.feed.isLoadingHistory = false;
    this.feed.hasMoreHistory = page.hasMore;
    const { error } = this.historyRetry;
    if (error !== null && this.notices.lastError === error) this.notices.lastError = null;
    this.historyRetry = noHistoryRetry();
    // The page comes from outside: an event of another thread would take this one's number in the feed.
    const events = page.events.filter((event) => event.threadId === this.person.selectedThreadId);
    const pageOldest = page.oldestSeq ?? events[0]?.seq ?? null;
    if (pageOldest !== null) this.feed.oldestLoadedSeq = Math.min(this.feed.oldestLoadedSeq ?? pageOldest, pageOldest);
    this.apply(events);
    this.settleSync();
  }

  private historyFailed(code: string | null): void {
    this.feed.isLoadingHistory = false;
    if (code === 'not_your_thread' && this.person.selectedThreadId === null) return;
    const retry = this.historyRetry;
    retry.error = code ?? 'support_unavailable';
    this.notices.lastError = retry.error;
    retry.attempt += 1;
    retry.at = this.now + Math.min(30000, 500 * 2 ** Math.min(retry.attempt - 1, 8));
    this.settleSync();
  }

  private settleSync(): void {
    if (this.stage === 'syncing') this.stage = 'live';
    this.subscribeIfNeeded();
    this.transmit();
  }

  // ---- sending ----

  private subscribeIfNeeded(): void {
    const thread = this.selectedThread();
    if (this.stage !== 'live' || thread === undefined || this.subscription.resuming) return;
    const { appliedSeq } = this.feed;
    const needed = this.subscription.threadId !== thread.threadId || (appliedSeq > 0 && appliedSeq < thread.lastSeq);
    if (!needed) return;
    this.subscription.threadId = thread.threadId;
    this.resume();
  }

  private transmit(): void {
    if (this.stage !== 'live') return;
    for (const row of this.outbox.due(this.now)) {
      const frame = frameOfRow(row, this.link.locale);
      if (!encodeClientFrame(frame).ok) {
        this.outbox.update(
          (r) => r.clientMsgId === row.clientMsgId,
          (r) => ({ ...r, status: 'failed', failureCode: 'invalid_argument' }),
        );
        this.notices.lastError = 'invalid_argument';
        continue;
      }
      if (!this.pace.link.allows(this.now)) break;
      this.outbox.update(
        (r) => r.clientMsgId === row.clientMsgId,
        (r) => ({
          ...r,
          status: 'sending',
          attempts: r.attempts + 1,
          failureCode: null,
          retryAt: null,
          createdAt: r.createdAt === 0 ? this.now : r.createdAt,
        }),
      );
      this.emit({ kind: 'send', frame });
    }
  }

  private announceView(): void {
    if (!this.view.declared || (this.stage !== 'live' && this.stage !== 'syncing')) return;
    const wanted = this.wantedView();
    if (wanted === this.link.sentView) return;
    this.link.sentView = wanted;
    this.emit({ kind: 'send', frame: { type: 'view', threadId: wanted } });
  }

  private wantedView(): string | null {
    return this.view.viewing ? this.person.selectedThreadId : null;
  }

  // ---- time ----

  private tick(): void {
    if (this.notices.lastError === 'rate_limited' && this.sendingAllowedAt() === null) this.notices.lastError = null;
    if (this.stage === 'waiting' && this.backoff.retryAt !== null && this.now >= this.backoff.retryAt) {
      this.startConnecting();
      return;
    }
    const owed = this.owedAnswerDue();
    if (owed !== null && owed <= this.now) {
      this.emit({ kind: 'socket.close', code: 1000 });
      this.socketFailed();
      return;
    }
    const { link } = this;
    if (
      this.stage === 'live' &&
      link.pingSentAt === null &&
      link.lastInboundAt !== null &&
      this.now - link.lastInboundAt >= this.limits.pingIntervalMs
    ) {
      this.emit({ kind: 'send', frame: { type: 'ping' } });
      link.pingSentAt = this.now;
    }
    const thread = this.selectedThread();
    if (
      this.stage === 'live' &&
      this.feed.appliedSeq === 0 &&
      thread !== undefined &&
      thread.lastSeq > 0 &&
      !this.feed.isLoadingHistory &&
      this.historyRetry.at !== null &&
      this.historyRetry.at <= this.now
    ) {
      this.loadHistory(null);
    }
    this.transmit();
  }

  private sendingAllowedAt(): number | null {
    const composer = this.pace.composer.nextAllowedAt(this.now);
    const { holdUntil } = this.pace;
    const hold = holdUntil !== null && holdUntil > this.now ? holdUntil : null;
    if (composer === null) return hold;
    return hold === null ? composer : Math.max(composer, hold);
  }

  private nextWake(): number | null {
    const now = this.now;
    const candidates: (number | null)[] = [];
    if (this.stage === 'waiting') candidates.push(this.backoff.retryAt);
    candidates.push(this.owedAnswerDue());
    if (this.stage === 'live' && this.link.pingSentAt === null && this.link.lastInboundAt !== null) {
      candidates.push(this.link.lastInboundAt + this.limits.pingIntervalMs);
    }
    for (const row of this.outbox.rows) if (row.retryAt !== null && row.retryAt > now) candidates.push(row.retryAt);
    if (this.historyRetry.at !== null && this.historyRetry.at > now) candidates.push(this.historyRetry.at);
    candidates.push(this.typing.remoteExpiryAt(now));
    const { restriction } = this.notices;
    const until = restriction?.until ? Date.parse(restriction.until) : NaN;
    if (Number.isFinite(until) && until > now) candidates.push(until);
    if (this.stage === 'live' && this.outbox.hasDue(now)) candidates.push(this.pace.link.nextAllowedAt(now));
    candidates.push(this.sendingAllowedAt());
    const times = candidates.filter((at): at is number => at !== null);
    return times.length > 0 ? Math.min(...times) : null;
  }

  /**
   * When the link counts as dead unless the server answers first: a ping without pong, a hello without
   * "ready", a resume without its acknowledgement. Null when the session owes nothing.
   */
  private owedAnswerDue(): number | null {
    const due: number[] = [];
    if (this.link.pingSentAt !== null) due.push(this.link.pingSentAt + PING_TIMEOUT_MS);
    if (this.stage === 'connecting' && this.link.helloSentAt !== null) due.push(this.link.helloSentAt + this.deadlines.readyMs);
    const { resuming, resumeSentAt } = this.subscription;
    if (resuming && resumeSentAt !== null) due.push(resumeSentAt + this.deadlines.resumeMs);
    return due.length > 0 ? Math.min(...due) : null;
  }

  // ---- helpers ----

  private emit(output: SessionOutput): void {
    this.out.push(output);
  }

  private persist(): void {
    this.outbox.unsaved = false;
    this.emit({ kind: 'outbox.persist', messages: this.outbox.rows });
  }

  private selectedThread(): SupportThread | undefined {
    return this.person.threads.find((t) => t.threadId === this.person.selectedThreadId);
  }

  /** Another thread (or none) is shown: its events and its subscription start afresh. */
  private clearFeed(): void {
    this.feed = emptyFeed();
    this.subscription = noSubscription();
  }
}
