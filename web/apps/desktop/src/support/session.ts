import { RateWindow, TypingGate } from './gates';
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

export type SupportStage = 'idle' | 'signed_out' | 'connecting' | 'waiting' | 'syncing' | 'live' | 'suspended' | 'unavailable';
export type OutboxStatus = 'queued' | 'sending' | 'delivered' | 'failed';

export interface SupportOutboxRow {
  readonly clientMsgId: string;
  readonly threadId: string;
  readonly op: 'send' | 'command' | 'thread.create';
  readonly subject: string | null;
  readonly body: string;
  readonly attachmentIds: readonly string[];
  readonly commandName: string | null;
  readonly commandArgs: Readonly<Record<string, string | number | boolean>> | null;
  readonly status: OutboxStatus;
  readonly createdAt: number;
  readonly attempts: number;
  readonly failureCode: string | null;
  readonly retryAt: number | null;
  readonly seq: number | null;
  readonly replyToSeq: number | null;
}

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

const OUTBOX_CAPACITY = 200;
const PENDING_READS = 32;
const PING_TIMEOUT_MS = 60000;
const PREVIEW_CHARS = 160;

const parseTime = (text: string | null) => {
  const at = text === null ? NaN : Date.parse(text);
  return Number.isFinite(at) ? at : 0;
};

/** A new outbox row in its starting state. */
export function newOutboxRow(
  fields: Pick<SupportOutboxRow, 'clientMsgId' | 'op' | 'body'> & Partial<SupportOutboxRow>,
  now: number,
): SupportOutboxRow {
  return {
    threadId: NIL_THREAD_ID,
    subject: null,
    attachmentIds: [],
    commandName: null,
    commandArgs: null,
    replyToSeq: null,
    ...fields,
    status: 'queued',
    createdAt: now,
    attempts: 0,
    failureCode: null,
    retryAt: null,
    seq: null,
  };
}

/**
 * The support chat's state machine. It opens nothing and waits for nothing: each input, with the time, gives the
 * outputs that the client carries out.
 */
export class SupportSession {
  private readonly identity: SessionIdentity;
  private readonly deadlines: SessionDeadlines;
  private fingerprint: string | null = null;
  private stage: SupportStage = 'idle';
  private isActive = false;
  private wasActivated = false;

  private threads: readonly SupportThread[] = [];
  private selectedThreadId: string | null = null;
  private purgedThreadIds = new Set<string>();
  private pendingReadIds = new Set<string>();

  private viewing = true;
  private viewDeclared = false;
  private sentView: string | null | undefined = undefined;

  private events: readonly SupportEvent[] = [];
  private appliedSeq = 0;
  private oldestLoadedSeq: number | null = null;
  private buffered: SupportEvent[] = [];
  private isResuming = false;
  private resumeSentAt: number | null = null;
  private subscribedThreadId: string | null = null;

  private outbox: readonly SupportOutboxRow[] = [];
  private limits: SupportLimits = DEFAULT_LIMITS;
  private attempt = 0;
  private retryAt: number | null = null;
  // When the hello went out and no "ready" has come yet; when the last "ready" came on the current socket.
  private helloSentAt: number | null = null;
  private readyAt: number | null = null;
  private readonly rate = new RateWindow(DEFAULT_LIMITS.sendPer10s);
  private readonly composerRate = new RateWindow(DEFAULT_LIMITS.sendPer10s);
  private serverHoldUntil: number | null = null;
  private readonly typing = new TypingGate();
  private agentOnline = false;

  private hasMoreHistory = false;
  private isLoadingHistory = false;
  private historyRetryAt: number | null = null;
  private historyAttempt = 0;
  private historyError: string | null = null;

  private lastError: string | null = null;
  private recoveredDraft: string | null = null;
  private restriction: SupportRestriction | null = null;
  private lastInboundAt: number | null = null;
  private pingSentAt: number | null = null;
  private interfaceLocale: string | null = null;
  private now = 0;

  private out: SessionOutput[] = [];
  private outboxChanged = false;

  constructor(identity: SessionIdentity, deadlines: Partial<SessionDeadlines> = {}) {
    this.identity = identity;
    this.deadlines = { ...DEFAULT_DEADLINES, ...deadlines };
  }

  handle(input: SessionInput, now: number): SessionOutput[] {
    this.now = now;
    this.out = [];
    this.outboxChanged = false;
    this.process(input);
    // Rows changed without a save of their own are saved once, after the frames that changed them.
    if (this.outboxChanged) this.persist();
    const wake = this.nextWake();
    if (wake !== null) this.out.push({ kind: 'wake', at: wake });
    return this.out;
  }

  snapshot(): SupportSnapshot {
    return {
      connection: this.stage,
      threads: this.threads,
      selectedThreadId: this.selectedThreadId,
      events: this.events,
      outbox: this.outbox,
      limits: this.limits,
      agentTyping: this.typing.isRemoteTyping(this.now),
      agentOnline: this.agentOnline,
      hasMoreHistory: this.hasMoreHistory,
      isLoadingHistory: this.isLoadingHistory,
      lastError: this.lastError,
      recoveredDraft: this.recoveredDraft,
      sendingAllowedAt: this.sendingAllowedAt(),
      retryAt: this.retryAt,
      restriction: restrictionActive(this.restriction, this.now) ? this.restriction : null,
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
        if (this.isActive && this.fingerprint !== null) this.emit({ kind: 'socket.open', url: input.url });
        return;
      case 'ticket.failed':
        return this.ticketFailed(input.code);
      case 'connected':
        return this.connected(input.locale);
      case 'socket.failed':
        return this.socketFailed();
      case 'frame':
        this.lastInboundAt = this.now;
        return this.frame(input.frame);
      case 'reconnect.scheduled':
        if (this.stage === 'connecting') {
          this.stage = 'waiting';
          this.retryAt = input.at;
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
        this.viewing = input.viewing;
        this.viewDeclared = true;
        return this.announceView();
      case 'history.older':
        if (this.selectedThreadId !== null && this.hasMoreHistory && !this.isLoadingHistory && this.historyRetryAt === null) {
          this.loadHistory(this.oldestLoadedSeq);
        }
        return;
      case 'history.loaded':
        return this.historyLoaded(input.page);
      case 'history.failed':
        return this.historyFailed(input.code);
      case 'failure.dismiss':
        this.lastError = null;
        this.recoveredDraft = null;
        this.historyError = null;
        return;
      case 'tick':
        return this.tick();
    }
  }

  // ---- lifecycle ----

  private activate(): void {
    if (this.isActive) return;
    this.isActive = true;
    this.wasActivated = true;
    if (this.fingerprint === null) {
      this.stage = 'signed_out';
      return;
    }
    if (this.stage === 'live') return;
    this.attempt = 0;
    this.startConnecting();
  }

  private deactivate(): void {
    if (!this.isActive) return;
    this.isActive = false;
    this.stage = 'suspended';
    this.emit({ kind: 'socket.close', code: 1000 });
    // The socket is detached, so no failure report follows: rows on their way must go back to the queue here.
    this.resetLink();
    this.persist();
  }

  private changeIdentity(fingerprint: string | null): void {
    if (fingerprint === this.fingerprint) return;
    this.fingerprint = fingerprint;
    this.forgetPerson();
    this.emit({ kind: 'socket.close', code: 1000 });
    this.resetLink();
    this.attempt = 0;
    this.retryAt = null;
    if (fingerprint === null) {
      this.stage = 'signed_out';
      this.emit({ kind: 'outbox.erase' });
    } else if (this.isActive) {
      this.startConnecting();
    } else {
      this.stage = this.wasActivated ? 'suspended' : 'idle';
    }
  }

  private forgetPerson(): void {
    this.threads = [];
    this.selectedThreadId = null;
    this.clearFeed();
    this.purgedThreadIds = new Set();
    this.pendingReadIds = new Set();
    this.historyRetryAt = null;
    this.historyAttempt = 0;
    this.historyError = null;
    this.lastError = null;
    this.recoveredDraft = null;
    this.restriction = null;
    this.agentOnline = false;
    this.typing.reset();
    this.outbox = [];
    this.composerRate.reset();
    this.serverHoldUntil = null;
  }

  private startConnecting(): void {
    this.stage = 'connecting';
    this.retryAt = null;
    this.emit({ kind: 'ticket.mint' });
  }

  private ticketFailed(code: string): void {
    this.lastError = code;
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
    this.emit({ kind: 'reconnect.schedule', attempt: this.attempt });
    this.attempt += 1;
  }

  /** What a lost socket takes with it. */
  private resetLink(): void {
    // A server that accepts and drops at once would otherwise be asked again as fast as the first attempt.
    if (this.readyAt !== null && this.now - this.readyAt >= this.deadlines.stableLinkMs) this.attempt = 0;
    this.readyAt = null;
    this.helloSentAt = null;
    this.typing.reset();
    this.sentView = undefined;
    this.pingSentAt = null;
    this.agentOnline = false;
    this.isResuming = false;
    this.subscribedThreadId = null;
    this.buffered = [];
    if (this.outbox.some((row) => row.status === 'sending')) {
      this.outbox = this.outbox.map((row) => (row.status === 'sending' ? { ...row, status: 'queued' } : row));
      this.outboxChanged = true;
    }
  }

  private socketFailed(): void {
    this.resetLink();
    this.retryOrRest();
  }

  private retryOrRest(): void {
    if (this.fingerprint === null) {
      this.stage = 'signed_out';
    } else if (this.isActive) {
      this.scheduleReconnect();
    } else {
      this.stage = this.wasActivated ? 'suspended' : 'idle';
      this.persist();
    }
  }

  private connected(locale: string | null): void {
    this.isLoadingHistory = false;
    this.pingSentAt = null;
    this.lastInboundAt = this.now;
    this.interfaceLocale = locale;
    this.helloSentAt = this.now;
    const selected = this.selectedThreadId;
    const subscribe = selected !== null && this.appliedSeq > 0 ? [{ threadId: selected, sinceSeq: this.appliedSeq }] : [];
    this.subscribedThreadId = subscribe.length > 0 ? selected : null;
    this.sentView = this.viewDeclared ? this.wantedView() : undefined;
    const client = { platform: this.identity.platform, appVersion: this.identity.appVersion };
    this.emit({
      kind: 'send',
      frame: {
        type: 'hello',
        client: this.identity.build === undefined ? client : { ...client, build: this.identity.build },
        ...(locale !== null ? { locale } : {}),
        ...(subscribe.length > 0 ? { subscribe } : {}),
        ...(this.sentView !== undefined ? { view: { threadId: this.sentView } } : {}),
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
        if (frame.threadId === this.selectedThreadId && frame.actorKind !== 'user') {
          this.typing.note(frame.state, this.now + this.limits.typingTtlMs);
        }
        return;
      case 'presence':
        if (frame.threadId === this.selectedThreadId) {
          this.agentOnline = frame.participants.some((p) => p.actorKind === 'agent' && p.state === 'online');
        }
        return;
      case 'pong':
        this.pingSentAt = null;
        return;
    }
  }

  private ready(frame: ServerFrameOf<'ready'>): void {
    // The backoff starts afresh only once this link has stayed up (see resetLink).
    if (this.readyAt === null) this.readyAt = this.now;
    this.helloSentAt = null;
    this.retryAt = null;
    this.limits = frame.limits;
    this.rate.setCapacity(frame.limits.sendPer10s);
    this.composerRate.setCapacity(frame.limits.sendPer10s);
    this.typing.minimumIntervalMs = frame.limits.typingMinIntervalMs;
    this.threads = frame.threads;
    this.restriction = frame.restriction;

    const chosen = this.chooseThread();
    if (chosen !== this.selectedThreadId) {
      this.selectedThreadId = chosen;
      this.clearFeed();
    }
    const thread = this.selectedThread();
    if (thread === undefined) {
      this.stage = 'live';
      this.transmit();
    } else if (this.appliedSeq >= thread.lastSeq) {
      this.stage = 'live';
      this.subscribeIfNeeded();
      this.transmit();
    } else if (this.appliedSeq === 0) {
      this.stage = 'syncing';
      this.loadHistory(null);
    } else {
      this.stage = 'syncing';
    }
    this.announceView();
  }

  private chooseThread(): string | null {
    if (this.selectedThreadId !== null && this.threads.some((t) => t.threadId === this.selectedThreadId)) {
      return this.selectedThreadId;
    }
    const newest = [...this.threads].sort((a, b) => parseTime(b.updatedAt) - parseTime(a.updatedAt));
    return (newest.find((t) => t.status !== 'closed') ?? newest[0])?.threadId ?? null;
  }

  private eventFrame(frame: ServerFrameOf<'event'>): void {
    const { event } = frame;
    if (frame.transient && event.kind === 'thread_purged') return this.purge(event.threadId);

    this.updateSummary(event);
    if (!frame.catchup) {
      if (event.meta.kind === 'account_restricted') {
        this.restriction = { reason: event.meta.reason ?? 'manual', until: event.meta.until };
      } else if (event.meta.kind === 'account_unrestricted') {
        this.restriction = null;
      }
    }
    if (event.threadId !== this.selectedThreadId) return;

    if (this.stage === 'live' && !frame.catchup && this.appliedSeq > 0 && event.seq > this.appliedSeq + 1) {
      this.buffered.push(event);
      if (!this.isResuming) this.resume();
      return;
    }
    this.apply([event]);
    this.drainBuffer();
  }

  private purge(threadId: string): void {
    this.purgedThreadIds.add(threadId);
    if (this.lastError === 'not_your_thread') this.lastError = null;
    this.threads = this.threads.filter((t) => t.threadId !== threadId);
    this.outbox = this.outbox.filter((row) => row.threadId !== threadId);
    if (this.selectedThreadId === threadId) {
      this.selectedThreadId = null;
      this.clearFeed();
      this.isResuming = false;
      this.subscribedThreadId = null;
    }
    this.persist();
  }

  private updateSummary(event: SupportEvent): void {
    const index = this.threads.findIndex((t) => t.threadId === event.threadId);
    const thread = this.threads[index];
    if (thread === undefined || event.seq <= thread.lastSeq) return;
    const agentMessage = event.kind === 'message' && event.authorKind === 'agent';
    const watched = this.viewing && this.selectedThreadId === event.threadId;
    const status = event.meta.kind === 'status_changed' && event.meta.status !== null ? event.meta.status : thread.status;
    this.replaceThread(index, {
      ...thread,
      status,
      lastSeq: event.seq,
      lastEventKind: event.kind,
      lastEventAuthorKind: event.authorKind,
      lastEventPreview: event.body !== '' ? [...event.body].slice(0, PREVIEW_CHARS).join('') : thread.lastEventPreview,
      lastEventAt: event.createdAt,
      updatedAt: event.createdAt,
      unreadCount: thread.unreadCount + (agentMessage && !watched ? 1 : 0),
    });
  }

  private replaceThread(index: number, thread: SupportThread): void {
    const threads = [...this.threads];
    threads[index] = thread;
    this.threads = threads;
  }

  private apply(events: readonly SupportEvent[]): void {
    if (events.length === 0) return;
    this.events = mergeEvents(this.events, events);
    this.appliedSeq = Math.max(this.appliedSeq, ...events.map((e) => e.seq));
    const delivered = new Map<string, number>();
    for (const event of events) if (event.clientMsgId !== null) delivered.set(event.clientMsgId, event.seq);
    if (delivered.size > 0) {
      this.updateRows(
        (row) => delivered.has(row.clientMsgId) && (row.status !== 'delivered' || row.seq !== delivered.get(row.clientMsgId)),
        (row) => ({ ...row, status: 'delivered', seq: delivered.get(row.clientMsgId) ?? null, failureCode: null, retryAt: null }),
      );
    }
    const thread = this.selectedThread();
    if (this.stage === 'syncing' && thread !== undefined && this.appliedSeq >= thread.lastSeq) {
      this.stage = 'live';
      this.transmit();
    }
  }

  private drainBuffer(): void {
    if (this.buffered.length === 0) return;
    const sorted = [...this.buffered].sort((a, b) => a.seq - b.seq);
    const taken: SupportEvent[] = [];
    const kept: SupportEvent[] = [];
    for (const event of sorted) {
      if (event.seq <= this.appliedSeq + 1 + taken.length) taken.push(event);
      else kept.push(event);
    }
    this.buffered = kept;
    this.apply(taken);
  }

  private resume(): void {
    const threadId = this.selectedThreadId;
    if (threadId === null) return;
    this.isResuming = true;
    this.resumeSentAt = this.now;
    this.emit({ kind: 'send', frame: { type: 'resume', clientMsgId: this.identity.newId(), threadId, sinceSeq: this.appliedSeq } });
  }

  private ack(frame: ServerFrameOf<'ack'>): void {
    if (frame.op === 'read') {
      this.pendingReadIds.delete(frame.clientMsgId);
      return;
    }
    if (frame.op === 'resume') {
      if (frame.threadId === null || frame.threadId !== this.selectedThreadId) return;
      this.isResuming = false;
      this.appliedSeq = Math.max(this.appliedSeq, frame.seq ?? 0);
      const buffered = this.buffered;
      this.buffered = [];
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
      if (frame.duplicate) this.removeRow(row.clientMsgId);
      else
        this.updateRows(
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
    if (frame.duplicate) this.removeRow(row.clientMsgId);
    else
      this.updateRows(
        (r) => r === row,
        (r) => ({ ...r, status: 'delivered', seq: frame.seq, threadId }),
      );
    if (!this.threads.some((t) => t.threadId === threadId)) {
      const at = frame.createdAt ?? new Date(this.now).toISOString();
      this.threads = [
        ...this.threads,
        {
          threadId,
          accountId: null,
          status: 'open',
          priority: null,
          subject: row.subject,
          lastSeq: frame.seq ?? 0,
          lastEventKind: null,
          lastEventAuthorKind: null,
          lastEventPreview: null,
          lastEventAt: null,
          unreadCount: 0,
          assignedAgentId: null,
          assignedAgentName: null,
          unansweredSince: null,
          snoozedUntil: null,
          locale: null,
          createdAt: at,
          updatedAt: at,
          closedAt: null,
          folders: [],
        },
      ];
    }
    // The server subscribes the creator itself: the first event of the thread follows this acknowledgement.
    this.selectedThreadId = threadId;
    this.clearFeed();
    this.stage = 'live';
    this.subscribedThreadId = threadId;
    this.announceView();
    this.transmit();
  }

  private error(frame: ServerFrameOf<'error'>): void {
    const row = frame.clientMsgId === null ? undefined : this.outbox.find((r) => r.clientMsgId === frame.clientMsgId);
    if (frame.code === 'not_your_thread' && row === undefined) {
      if (frame.clientMsgId !== null && this.pendingReadIds.delete(frame.clientMsgId)) return;
      if (frame.threadId !== null && this.purgedThreadIds.has(frame.threadId)) return;
    }
    this.lastError = frame.code;
    if (frame.code === 'account_blocked') {
      this.restriction = frame.restriction ?? this.restriction ?? { reason: 'manual', until: null };
    }
    if (frame.code === 'seq_gap' && this.selectedThreadId !== null && !this.isResuming) this.resume();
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
        this.updateRows(
          (r) => r === row,
          (r) => ({ ...r, status: 'queued', retryAt }),
        );
        this.serverHoldUntil = Math.max(this.serverHoldUntil ?? 0, retryAt);
        return;
      }
      case 'thread_closed':
      case 'thread_limit_reached':
      case 'account_blocked':
        this.removeRow(row.clientMsgId);
        this.recoveredDraft = row.body;
        if (frame.code === 'thread_closed') this.markSelectedClosed();
        return;
      default:
        this.updateRows(
          (r) => r === row,
          (r) => ({ ...r, status: 'failed', failureCode: frame.code }),
        );
    }
  }

  private markSelectedClosed(): void {
    const index = this.threads.findIndex((t) => t.threadId === this.selectedThreadId);
    const thread = this.threads[index];
    if (thread === undefined) return;
    const at = new Date(this.now).toISOString();
    this.replaceThread(index, { ...thread, status: 'closed', updatedAt: at, closedAt: thread.closedAt ?? at });
  }

  // ---- the user's doings ----

  private enqueue(row: SupportOutboxRow): void {
    if (this.fingerprint === null) return;
    if (hasForbiddenCharacters(row.body)) {
      this.lastError = 'invalid_argument';
      if (this.outbox.length >= OUTBOX_CAPACITY) {
        this.recoveredDraft = row.body;
      } else {
        this.outbox = [...this.outbox, { ...row, status: 'failed', failureCode: 'invalid_argument' }];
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
      this.lastError = refusal;
      return;
    }
    if (row.op !== 'command' && this.sendingAllowedAt() !== null) {
      this.lastError = 'rate_limited';
      this.recoveredDraft = row.body;
      return;
    }
    if (this.outbox.length >= OUTBOX_CAPACITY) {
      this.lastError = 'internal_error';
      return;
    }
    if (row.op !== 'command') this.composerRate.allows(this.now);
    this.outbox = [...this.outbox, row];
    this.lastError = null;
    this.recoveredDraft = null;
    this.persist();
    if (this.typing.isAnnouncing && this.stage === 'live' && row.threadId !== NIL_THREAD_ID && this.typing.shouldAnnounceStop()) {
      this.emit({ kind: 'send', frame: { type: 'typing', threadId: row.threadId, state: 'stop' } });
    }
    this.transmit();
  }

  private retry(clientMsgId: string): void {
    const row = this.outbox.find((r) => r.clientMsgId === clientMsgId);
    if (row === undefined || row.status !== 'failed') return;
    this.updateRows(
      (r) => r === row,
      (r) => ({ ...r, status: 'queued', failureCode: null, retryAt: null }),
    );
    this.lastError = null;
    this.persist();
    this.transmit();
  }

  private discard(clientMsgId: string): void {
    if (!this.outbox.some((r) => r.clientMsgId === clientMsgId)) return;
    this.removeRow(clientMsgId);
    this.persist();
  }

  private typed(composing: boolean, preview: string | undefined): void {
    const threadId = this.selectedThreadId;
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
    const index = this.threads.findIndex((t) => t.threadId === this.selectedThreadId);
    const thread = this.threads[index];
    if (thread === undefined || upToSeq <= 0) return;
    if (thread.unreadCount === 0 && this.stage !== 'live') return;
    if (upToSeq >= thread.lastSeq && thread.unreadCount !== 0) this.replaceThread(index, { ...thread, unreadCount: 0 });
    if (this.stage !== 'live') return;
    const clientMsgId = this.identity.newId();
    this.pendingReadIds.add(clientMsgId);
    if (this.pendingReadIds.size > PENDING_READS) {
      const oldest = this.pendingReadIds.values().next().value;
      if (oldest !== undefined) this.pendingReadIds.delete(oldest);
    }
    this.emit({ kind: 'send', frame: { type: 'read', clientMsgId, threadId: thread.threadId, upToSeq } });
  }

  private select(threadId: string | null): void {
    if (threadId === this.selectedThreadId) return;
    this.selectedThreadId = threadId;
    this.clearFeed();
    this.isResuming = false;
    this.subscribedThreadId = null;
    this.agentOnline = false;
    this.typing.reset();
    this.historyRetryAt = null;
    this.historyAttempt = 0;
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
    const threadId = this.selectedThreadId;
    if (threadId === null) return;
    this.isLoadingHistory = true;
    this.historyRetryAt = null;
    this.emit({ kind: 'history.load', threadId, beforeSeq, limit: this.limits.historyPageMax });
  }

  private historyLoaded(page: SupportHistoryPage): void {
    this.isLoadingHistory = false;
    this.historyRetryAt = null;
    this.historyAttempt = 0;
    this.hasMoreHistory = page.hasMore;
    if (this.historyError !== null && this.lastError === this.historyError) this.lastError = null;
    this.historyError = null;
    // The page comes from outside: an event of another thread would take this one's number in the feed.
    const events = page.events.filter((event) => event.threadId === this.selectedThreadId);
    const pageOldest = page.oldestSeq ?? events[0]?.seq ?? null;
    if (pageOldest !== null) this.oldestLoadedSeq = Math.min(this.oldestLoadedSeq ?? pageOldest, pageOldest);
    this.apply(events);
    this.settleSync();
  }

  private historyFailed(code: string | null): void {
    this.isLoadingHistory = false;
    if (code === 'not_your_thread' && this.selectedThreadId === null) return;
    this.historyError = code ?? 'support_unavailable';
    this.lastError = this.historyError;
    this.historyAttempt += 1;
    this.historyRetryAt = this.now + Math.min(30000, 500 * 2 ** Math.min(this.historyAttempt - 1, 8));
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
    if (this.stage !== 'live' || thread === undefined || this.isResuming) return;
    const needed = this.subscribedThreadId !== thread.threadId || (this.appliedSeq > 0 && this.appliedSeq < thread.lastSeq);
    if (!needed) return;
    this.subscribedThreadId = thread.threadId;
    this.resume();
  }

  private transmit(): void {
    if (this.stage !== 'live') return;
    const due = this.outbox
      .filter(
        (row) =>
          (row.status === 'queued' || (row.status === 'failed' && row.failureCode === 'rate_limited')) &&
          (row.retryAt === null || row.retryAt <= this.now),
      )
      .sort((a, b) => a.createdAt - b.createdAt || (a.clientMsgId < b.clientMsgId ? -1 : a.clientMsgId > b.clientMsgId ? 1 : 0));
    for (const row of due) {
      const frame = this.frameOf(row);
      if (!encodeClientFrame(frame).ok) {
        this.updateRows(
          (r) => r.clientMsgId === row.clientMsgId,
          (r) => ({ ...r, status: 'failed', failureCode: 'invalid_argument' }),
        );
        this.lastError = 'invalid_argument';
        continue;
      }
      if (!this.rate.allows(this.now)) break;
      this.updateRows(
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

  private frameOf(row: SupportOutboxRow): ClientFrame {
    const body = row.body !== '' ? { body: row.body } : {};
    const attachmentIds = row.attachmentIds.length > 0 ? { attachmentIds: [...row.attachmentIds] } : {};
    switch (row.op) {
      case 'thread.create': {
        const language = this.interfaceLocale?.split('-')[0] ?? '';
        return {
          type: 'thread.create',
          clientMsgId: row.clientMsgId,
          ...(row.subject !== null && row.subject !== '' ? { subject: row.subject } : {}),
          ...body,
          ...attachmentIds,
          ...(language !== '' ? { locale: language } : {}),
        };
      }
      case 'command':
        return {
          type: 'command',
          clientMsgId: row.clientMsgId,
          threadId: row.threadId,
          name: row.commandName ?? '',
          ...(row.commandArgs !== null && Object.keys(row.commandArgs).length > 0 ? { args: { ...row.commandArgs } } : {}),
        };
      case 'send':
        return {
          type: 'send',
          clientMsgId: row.clientMsgId,
          threadId: row.threadId,
          ...body,
          ...attachmentIds,
          ...(row.replyToSeq !== null && row.replyToSeq > 0 ? { replyToSeq: row.replyToSeq } : {}),
        };
    }
  }

  private announceView(): void {
    if (!this.viewDeclared || (this.stage !== 'live' && this.stage !== 'syncing')) return;
    const wanted = this.wantedView();
    if (wanted === this.sentView) return;
    this.sentView = wanted;
    this.emit({ kind: 'send', frame: { type: 'view', threadId: wanted } });
  }

  private wantedView(): string | null {
    return this.viewing ? this.selectedThreadId : null;
  }

  // ---- time ----

  private tick(): void {
    if (this.lastError === 'rate_limited' && this.sendingAllowedAt() === null) this.lastError = null;
    if (this.stage === 'waiting' && this.retryAt !== null && this.now >= this.retryAt) {
      this.startConnecting();
      return;
    }
    const owed = this.owedAnswerDue();
    if (owed !== null && owed <= this.now) {
      this.emit({ kind: 'socket.close', code: 1000 });
      this.socketFailed();
      return;
    }
    if (
      this.stage === 'live' &&
      this.pingSentAt === null &&
      this.lastInboundAt !== null &&
      this.now - this.lastInboundAt >= this.limits.pingIntervalMs
    ) {
      this.emit({ kind: 'send', frame: { type: 'ping' } });
      this.pingSentAt = this.now;
    }
    const thread = this.selectedThread();
    if (
      this.stage === 'live' &&
      this.appliedSeq === 0 &&
      thread !== undefined &&
      thread.lastSeq > 0 &&
      !this.isLoadingHistory &&
      this.historyRetryAt !== null &&
      this.historyRetryAt <= this.now
    ) {
      this.loadHistory(null);
    }
    this.transmit();
  }

  private sendingAllowedAt(): number | null {
    const composer = this.composerRate.nextAllowedAt(this.now);
    const hold = this.serverHoldUntil !== null && this.serverHoldUntil > this.now ? this.serverHoldUntil : null;
    if (composer === null) return hold;
    return hold === null ? composer : Math.max(composer, hold);
  }

  private nextWake(): number | null {
    const now = this.now;
    const candidates: (number | null)[] = [];
    if (this.stage === 'waiting') candidates.push(this.retryAt);
    candidates.push(this.owedAnswerDue());
    if (this.stage === 'live' && this.pingSentAt === null && this.lastInboundAt !== null) {
      candidates.push(this.lastInboundAt + this.limits.pingIntervalMs);
    }
    for (const row of this.outbox) if (row.retryAt !== null && row.retryAt > now) candidates.push(row.retryAt);
    if (this.historyRetryAt !== null && this.historyRetryAt > now) candidates.push(this.historyRetryAt);
    candidates.push(this.typing.remoteExpiryAt(now));
    const until = this.restriction?.until ? Date.parse(this.restriction.until) : NaN;
    if (Number.isFinite(until) && until > now) candidates.push(until);
    if (this.stage === 'live' && this.hasDueRows()) candidates.push(this.rate.nextAllowedAt(now));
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
    if (this.pingSentAt !== null) due.push(this.pingSentAt + PING_TIMEOUT_MS);
    if (this.stage === 'connecting' && this.helloSentAt !== null) due.push(this.helloSentAt + this.deadlines.readyMs);
    if (this.isResuming && this.resumeSentAt !== null) due.push(this.resumeSentAt + this.deadlines.resumeMs);
    return due.length > 0 ? Math.min(...due) : null;
  }

  private hasDueRows(): boolean {
    return this.outbox.some(
      (row) =>
        (row.status === 'queued' || (row.status === 'failed' && row.failureCode === 'rate_limited')) &&
        (row.retryAt === null || row.retryAt <= this.now),
    );
  }

  // ---- helpers ----

  private emit(output: SessionOutput): void {
    this.out.push(output);
  }

  private persist(): void {
    this.outboxChanged = false;
    this.emit({ kind: 'outbox.persist', messages: this.outbox });
  }

  private selectedThread(): SupportThread | undefined {
    return this.threads.find((t) => t.threadId === this.selectedThreadId);
  }

  private clearFeed(): void {
    this.events = [];
    this.buffered = [];
    this.appliedSeq = 0;
    this.oldestLoadedSeq = null;
    this.hasMoreHistory = false;
    this.isLoadingHistory = false;
    this.isResuming = false;
    this.subscribedThreadId = null;
  }

  private updateRows(match: (row: SupportOutboxRow) => boolean, change: (row: SupportOutboxRow) => SupportOutboxRow): void {
    let changed = false;
    const rows = this.outbox.map((row) => {
      if (!match(row)) return row;
      changed = true;
      return change(row);
    });
    if (!changed) return;
    this.outbox = rows;
    this.outboxChanged = true;
  }

  private removeRow(clientMsgId: string): void {
    this.outbox = this.outbox.filter((row) => row.clientMsgId !== clientMsgId);
    this.outboxChanged = true;
  }
}
