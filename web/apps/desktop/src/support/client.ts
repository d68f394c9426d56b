import { supportAddress } from './origin';
import type { SupportOutboxRow } from './outbox';
import { SUPPORT_PROTOCOL, SupportError, decodeServerFrame, encodeClientFrame, type SupportHistoryPage } from './protocol';
import {
  SupportSession,
  type SessionDeadlines,
  type SessionInput,
  type SessionOutput,
  type SupportSnapshot,
  type SupportStage,
} from './session';

export const OPEN_TIMEOUT_MS = 15000;

/** The part of a WebSocket the client uses; the browser's own, or a test's. */
export interface SupportSocket {
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  send(text: string): void;
  close(code?: number): void;
}

export type SocketFactory = (url: string, protocol: string) => SupportSocket;

export interface SupportTicket {
  readonly url: string;
  readonly expiresAt: string;
}

export interface HistoryRequest {
  readonly threadId: string;
  readonly beforeSeq: number | null;
  readonly limit: number;
}

export interface SupportPorts {
  readonly ticket: { mint(): Promise<SupportTicket> };
  readonly history: { load(request: HistoryRequest): Promise<SupportHistoryPage> };
}

export interface SupportOutboxStore {
  scope(account: string | null): void;
  loadAll(): readonly SupportOutboxRow[];
  save(row: SupportOutboxRow): void;
  remove(threadId: string, clientMsgId: string): void;
  erase?(): void;
}

export interface SupportClientOptions {
  readonly client: { readonly platform: string; readonly appVersion: string; readonly build?: number };
  readonly fingerprint: string | null;
  readonly locale: string | null;
  readonly ports: SupportPorts;
  readonly outboxStore?: SupportOutboxStore;
  readonly clock?: () => number;
  readonly random?: () => number;
  readonly socketFactory?: SocketFactory;
  readonly newId?: () => string;
  /** Where the diagnostics trace goes; the console's debug level by default. */
  readonly trace?: (line: string) => void;
  /** Whether a ticket's address may be opened; wss on the support host by default. */
  readonly allowSocketAddress?: (url: string) => boolean;
  /** How long a socket may take to open, and the session's own waits; shorter in tests. */
  readonly openTimeoutMs?: number;
  readonly deadlines?: Partial<SessionDeadlines>;
}

/** Reconnect delay for an attempt: exponential up to 30 s, scaled by a random factor, never below 100 ms. */
export function reconnectDelay(attempt: number, random: number): number {
  const n = Math.min(30000, 500 * 2 ** Math.max(0, Math.min(attempt, 31)));
  return Math.max(100, Math.round(n * random));
}

/**
 * The code to close with: the protocol lets a server name any code from 1000 to 4999, but a browser's socket
 * takes only 1000 and 3000-4999 and throws on the others, which would leave the socket open.
 */
export function closeCodeFor(code: number): number {
  return code === 1000 || (Number.isInteger(code) && code >= 3000 && code <= 4999) ? code : 1000;
}

const browserSocket: SocketFactory = (url, protocol) => new WebSocket(url, protocol) as unknown as SupportSocket;
const randomId = () => crypto.randomUUID();

const errorCode = (error: unknown): string | null => (error instanceof SupportError && error.code !== '' ? error.code : null);

// ---- the console trace: kinds, codes and numbers only; never an address (a ticket is a credential) or a body ----

const tail = (threadId: unknown) => (typeof threadId === 'string' ? `…${threadId.slice(-4)}` : null);

export function describeInput(input: SessionInput): string {
  switch (input.type) {
    case 'frame': {
      const frame = input.frame;
      const parts: (string | null)[] = [`frame:${frame.type}`];
      if (frame.type === 'ack') parts.push(`op=${frame.op}`, frame.seq !== null ? `seq=${frame.seq}` : null, tail(frame.threadId));
      if (frame.type === 'error') parts.push(`code=${frame.code}`, tail(frame.threadId));
      if (frame.type === 'event') parts.push(`kind=${frame.event.kind}`, `seq=${frame.event.seq}`, tail(frame.event.threadId));
      if (frame.type === 'typing' || frame.type === 'presence') parts.push(tail(frame.threadId));
      return parts.filter((part) => part !== null).join(' ');
    }
    case 'ticket.failed':
      return `ticket.failed code=${input.code}`;
    case 'history.failed':
      return `history.failed code=${input.code ?? '-'}`;
    case 'history.loaded':
      return `history.loaded events=${input.page.events.length}`;
    case 'read':
      return `read seq=${input.upToSeq}`;
    case 'enqueue':
      return `enqueue op=${input.row.op}`;
    default:
      return input.type;
  }
}

export function describeOutput(output: SessionOutput): string {
  switch (output.kind) {
    case 'send':
      return `send:${output.frame.type}`;
    case 'socket.close':
      return `socket.close code=${output.code}`;
    case 'reconnect.schedule':
      return `reconnect.schedule attempt=${output.attempt}`;
    case 'history.load':
      return `history.load ${tail(output.threadId)}${output.beforeSeq !== null ? ` before=${output.beforeSeq}` : ''}`;
    default:
      return output.kind;
  }
}

/** Runs one support session against the socket, the timers and the engine's ticket and history operations. */
export class SupportClient {
  private readonly options: SupportClientOptions;
  private readonly session: SupportSession;
  private readonly clock: () => number;
  private readonly random: () => number;
  private readonly socketFactory: SocketFactory;
  private readonly trace: (line: string) => void;
  private readonly allowSocketAddress: (url: string) => boolean;
  private readonly openTimeoutMs: number;
  private socket: SupportSocket | null = null;
  private generation = 0;
  private historyRequest = 0;
  private ticketRequest = 0;
  private wakeTimer: ReturnType<typeof setTimeout> | null = null;
  private openTimer: ReturnType<typeof setTimeout> | null = null;
  private stopped = false;
  private published: SupportSnapshot;
  private readonly listeners = new Set<(snapshot: SupportSnapshot) => void>();
  private persisted: readonly SupportOutboxRow[] = [];
  private locale: string | null;

  constructor(options: SupportClientOptions) {
    this.options = options;
    this.clock = options.clock ?? (() => Date.now());
    this.random = options.random ?? Math.random;
    this.socketFactory = options.socketFactory ?? browserSocket;
    this.trace = options.trace ?? ((line) => console.debug(line));
    this.allowSocketAddress = options.allowSocketAddress ?? ((url) => supportAddress(url, 'wss:') !== null);
    this.openTimeoutMs = options.openTimeoutMs ?? OPEN_TIMEOUT_MS;
    this.locale = options.locale;
    this.session = new SupportSession({ ...options.client, newId: options.newId ?? randomId }, options.deadlines);
    this.published = this.session.snapshot();
    if (options.fingerprint !== null) this.setIdentity(options.fingerprint);
  }

  activate = () => this.run({ type: 'activate' });
  deactivate = () => this.run({ type: 'deactivate' });
  enqueue = (row: SupportOutboxRow) => this.run({ type: 'enqueue', row });
  retry = (clientMsgId: string) => this.run({ type: 'retry', clientMsgId });
  discard = (clientMsgId: string) => this.run({ type: 'discard', clientMsgId });
  markRead = (upToSeq: number) => this.run({ type: 'read', upToSeq });
  noteTyping = (composing: boolean, preview?: string) =>
    this.run(preview === undefined ? { type: 'typed', composing } : { type: 'typed', composing, preview });
  selectThread = (threadId: string | null) => this.run({ type: 'thread.select', threadId });
  setViewing = (viewing: boolean) => this.run({ type: 'viewing', viewing });
  loadOlder = () => this.run({ type: 'history.older' });
  dismissFailure = () => this.run({ type: 'failure.dismiss' });

  setIdentity(fingerprint: string | null): void {
    this.options.outboxStore?.scope(fingerprint);
    this.run({ type: 'identity', fingerprint });
  }

  setLocale(locale: string | null): void {
    this.locale = locale;
  }

  snapshot(): SupportSnapshot {
    return this.session.snapshot();
  }

  subscribe(listener: (snapshot: SupportSnapshot) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  stop(): void {
    this.stopped = true;
    this.generation += 1;
    this.clearWake();
    this.clearOpenTimer();
    this.detach(1000);
    this.listeners.clear();
  }

  private run(input: SessionInput): void {
    if (this.stopped) return;
    const before = this.session.snapshot().connection;
    const outputs = this.session.handle(input, this.clock());
    const after = this.session.snapshot().connection;
    this.writeTrace(input, before, after, outputs);
    this.publish();
    for (const output of outputs) this.carryOut(output);
    this.publish();
  }

  private writeTrace(input: SessionInput, before: SupportStage, after: SupportStage, outputs: readonly SessionOutput[]): void {
    const stage = before === after ? after : `${before}->${after}`;
    const done = outputs.filter((o) => o.kind !== 'wake').map(describeOutput);
    this.trace(`[support] ${describeInput(input)} | ${stage}${done.length > 0 ? ` | ${done.join(', ')}` : ''}`);
  }

  private publish(): void {
    const next = this.session.snapshot();
    const previous = this.published;
    const keys = Object.keys(next) as (keyof SupportSnapshot)[];
    if (keys.every((key) => Object.is(next[key], previous[key]))) return;
    this.published = next;
    for (const listener of [...this.listeners]) listener(next);
  }

  private carryOut(output: SessionOutput): void {
    switch (output.kind) {
      case 'ticket.mint':
        return void this.mintTicket();
      case 'socket.open':
        return this.open(output.url);
      case 'send': {
        const encoded = encodeClientFrame(output.frame);
        if (!encoded.ok || this.socket === null) return;
        try {
          this.socket.send(encoded.value);
        } catch {
          // The ping time-out recovers a dead link.
        }
        return;
      }
      case 'socket.close':
        return this.detach(output.code);
      case 'reconnect.schedule':
        return this.run({ type: 'reconnect.scheduled', at: this.clock() + reconnectDelay(output.attempt, this.random()) });
      case 'wake':
        return this.armWake(output.at);
      case 'outbox.persist':
        return this.persist(output.messages);
      case 'outbox.erase':
        return this.erase();
      case 'history.load':
        return void this.loadHistory(output.threadId, output.beforeSeq, output.limit);
    }
  }

  private async mintTicket(): Promise<void> {
    const generation = this.generation;
    // A ticket asked for before a newer one (another account's, or one a deactivation overtook) is never opened.
    const request = ++this.ticketRequest;
    let input: SessionInput;
    try {
      const ticket = await this.options.ports.ticket.mint();
      input = { type: 'ticket.minted', url: ticket.url };
    } catch (error) {
      input = { type: 'ticket.failed', code: errorCode(error) ?? 'upstream_unreachable' };
    }
    if (this.stopped || generation !== this.generation || request !== this.ticketRequest) return;
    this.run(input);
  }

  private open(url: string): void {
    this.detach(1000);
    this.generation += 1;
    const generation = this.generation;
    const current = () => !this.stopped && generation === this.generation;
    // The address comes from outside: a socket elsewhere than the support host would carry the ticket away.
    if (!this.allowSocketAddress(url)) {
      this.trace('[support] socket address refused: not wss on the support host');
      queueMicrotask(() => current() && this.run({ type: 'socket.failed' }));
      return;
    }
    this.openTimer = setTimeout(() => {
      if (!current()) return;
      this.openTimer = null;
      this.detach(1000);
      this.run({ type: 'socket.failed' });
    }, this.openTimeoutMs);
    let socket: SupportSocket;
    try {
      socket = this.socketFactory(url, SUPPORT_PROTOCOL);
    } catch {
      this.clearOpenTimer();
      queueMicrotask(() => current() && this.run({ type: 'socket.failed' }));
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (!current()) return;
      this.clearOpenTimer();
      this.run({ type: 'connected', locale: this.locale });
    };
    socket.onmessage = (event) => {
      if (!current() || typeof event.data !== 'string') return;
      const decoded = decodeServerFrame(event.data);
      if (!decoded.ok || decoded.value === null) {
        this.trace(`[support] frame dropped${decoded.ok ? '' : `: ${decoded.error.code}`}`);
        return;
      }
      this.run({ type: 'frame', frame: decoded.value });
    };
    socket.onclose = () => {
      if (!current()) return;
      this.clearOpenTimer();
      this.socket = null;
      this.run({ type: 'socket.failed' });
    };
    socket.onerror = () => {};
  }

  private detach(code: number): void {
    this.clearOpenTimer();
    const socket = this.socket;
    if (socket === null) return;
    this.socket = null;
    socket.onopen = null;
    socket.onmessage = null;
    socket.onclose = null;
    // A socket closed while it is still opening reports that as an error; it is no news to anyone now, and a
    // socket whose error nobody takes (Node's) would throw it.
    socket.onerror = () => {};
    try {
      socket.close(closeCodeFor(code));
    } catch {
      // Already closed.
    }
  }

  private armWake(at: number): void {
    this.clearWake();
    this.wakeTimer = setTimeout(
      () => {
        this.wakeTimer = null;
        if (!this.stopped) this.run({ type: 'tick' });
      },
      Math.max(0, at - this.clock()),
    );
  }

  private clearWake(): void {
    if (this.wakeTimer !== null) clearTimeout(this.wakeTimer);
    this.wakeTimer = null;
  }

  private clearOpenTimer(): void {
    if (this.openTimer !== null) clearTimeout(this.openTimer);
    this.openTimer = null;
  }

  private persist(rows: readonly SupportOutboxRow[]): void {
    const store = this.options.outboxStore;
    if (!store) return;
    const kept = rows.filter((row) => row.status !== 'delivered');
    for (const row of this.persisted) {
      if (!kept.some((k) => k.clientMsgId === row.clientMsgId)) store.remove(row.threadId, row.clientMsgId);
    }
    for (const row of kept) store.save(row);
    this.persisted = kept;
  }

  private erase(): void {
    const store = this.options.outboxStore;
    if (store) {
      if (store.erase) store.erase();
      else for (const row of this.persisted) store.remove(row.threadId, row.clientMsgId);
    }
    this.persisted = [];
  }

  private async loadHistory(threadId: string, beforeSeq: number | null, limit: number): Promise<void> {
    const generation = this.generation;
    const request = ++this.historyRequest;
    let input: SessionInput;
    try {
      const page = await this.options.ports.history.load({ threadId, beforeSeq, limit });
      input = { type: 'history.loaded', page };
    } catch (error) {
      input = { type: 'history.failed', code: errorCode(error) };
    }
    const stale =
      this.stopped ||
      generation !== this.generation ||
      request !== this.historyRequest ||
      this.session.snapshot().selectedThreadId !== threadId;
    if (!stale) this.run(input);
  }
}
