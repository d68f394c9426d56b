import { RateWindow } from './gates';
import { DEFAULT_LIMITS, type SupportEvent, type SupportRestriction, type SupportThread } from './protocol';

// The records the support session keeps, one per concern, each with the state it starts from (or returns to).

/** Whether a window wants the chat now, and whether one ever did (a session at rest since is "suspended", not "idle"). */
export interface Activation {
  active: boolean;
  ever: boolean;
}

/** The signed-in person and their threads, as far as this session knows them; a new person starts afresh. */
export interface Person {
  readonly fingerprint: string | null;
  threads: readonly SupportThread[];
  selectedThreadId: string | null;
  /** Threads the server erased: a late refusal about one of them is no news. */
  readonly purgedThreadIds: Set<string>;
  /** Read receipts not yet acknowledged, oldest first: a refusal of one is no news either. */
  readonly pendingReadIds: Set<string>;
}

export const newPerson = (fingerprint: string | null): Person => ({
  fingerprint,
  threads: [],
  selectedThreadId: null,
  purgedThreadIds: new Set(),
  pendingReadIds: new Set(),
});

/** What the current socket holds: a lost socket takes all of it. */
export interface Link {
  /** When the hello went out, while no "ready" has answered it. */
  helloSentAt: number | null;
  /** When the first "ready" came on this socket. */
  readyAt: number | null;
  pingSentAt: number | null;
  lastInboundAt: number | null;
  /** The interface's language when the socket opened. */
  locale: string | null;
  /** The view last told to the server; undefined while none has been told on this socket. */
  sentView: string | null | undefined;
  /** Whether an agent is in the selected thread, as this socket last heard. */
  agentOnline: boolean;
}

export const closedLink = (): Link => ({
  helloSentAt: null,
  readyAt: null,
  pingSentAt: null,
  lastInboundAt: null,
  locale: null,
  sentView: undefined,
  agentOnline: false,
});

/** The reconnect backoff: the tries since the last link that stayed up, and when the next one is due. */
export interface Backoff {
  attempt: number;
  retryAt: number | null;
}

/** Whether the person has the chat in view: the server is told once the interface has said so. */
export interface View {
  viewing: boolean;
  declared: boolean;
}

/** The selected thread's events, as far as they are loaded. */
export interface Feed {
  events: readonly SupportEvent[];
  /** The highest number applied, 0 before any. */
  appliedSeq: number;
  oldestLoadedSeq: number | null;
  hasMoreHistory: boolean;
  isLoadingHistory: boolean;
}

export const emptyFeed = (): Feed => ({
  events: [],
  appliedSeq: 0,
  oldestLoadedSeq: null,
  hasMoreHistory: false,
  isLoadingHistory: false,
});

/**
 * The selected thread's subscription on the current socket: the thread subscribed, a resume in flight and the
 * events held back behind a gap until it is answered. Both a lost socket and another thread end it.
 */
export interface Subscription {
  threadId: string | null;
  resuming: boolean;
  resumeSentAt: number | null;
  buffered: SupportEvent[];
}

export const noSubscription = (): Subscription => ({ threadId: null, resuming: false, resumeSentAt: null, buffered: [] });

/** A history page that failed: when it is asked for again, after how many failures, and the code it failed with. */
export interface HistoryRetry {
  at: number | null;
  attempt: number;
  error: string | null;
}

export const noHistoryRetry = (): HistoryRetry => ({ at: null, attempt: 0, error: null });

/**
 * How fast messages may go: the socket's window for frames, the composer's window for what the person may
 * write next, and a wait the server asked for.
 */
export interface Pace {
  readonly link: RateWindow;
  readonly composer: RateWindow;
  holdUntil: number | null;
}

export const freshPace = (): Pace => ({
  link: new RateWindow(DEFAULT_LIMITS.sendPer10s),
  composer: new RateWindow(DEFAULT_LIMITS.sendPer10s),
  holdUntil: null,
});

/** What the person is told: the last refusal, a draft given back, and the account's restriction. */
export interface Notices {
  lastError: string | null;
  recoveredDraft: string | null;
  restriction: SupportRestriction | null;
}

export const noNotices = (): Notices => ({ lastError: null, recoveredDraft: null, restriction: null });
