import type { SupportEvent, SupportThread } from './protocol';

// The person's thread list as the session keeps it between "ready" frames: pure steps on one summary.

const PREVIEW_CHARS = 160;

const parseTime = (text: string | null) => {
  const at = text === null ? NaN : Date.parse(text);
  return Number.isFinite(at) ? at : 0;
};

/** The thread to show: the one already shown while it is still listed, else the newest open one, else the newest. */
export function chooseThread(threads: readonly SupportThread[], selectedThreadId: string | null): string | null {
  if (selectedThreadId !== null && threads.some((t) => t.threadId === selectedThreadId)) return selectedThreadId;
  const newest = [...threads].sort((a, b) => parseTime(b.updatedAt) - parseTime(a.updatedAt));
  return (newest.find((t) => t.status !== 'closed') ?? newest[0])?.threadId ?? null;
}

/**
 * The summary once a newer event of its thread has come; an agent's message counts as unread unless the person
 * is looking at that thread (`watched`).
 */
export function summaryAfter(thread: SupportThread, event: SupportEvent, watched: boolean): SupportThread {
  const agentMessage = event.kind === 'message' && event.authorKind === 'agent';
  const status = event.meta.kind === 'status_changed' && event.meta.status !== null ? event.meta.status : thread.status;
  return {
    ...thread,
    status,
    lastSeq: event.seq,
    lastEventKind: event.kind,
    lastEventAuthorKind: event.authorKind,
    lastEventPreview: event.body !== '' ? [...event.body].slice(0, PREVIEW_CHARS).join('') : thread.lastEventPreview,
    lastEventAt: event.createdAt,
    updatedAt: event.createdAt,
    unreadCount: thread.unreadCount + (agentMessage && !watched ? 1 : 0),
  };
}

/** The summary of a thread the person has just opened, until the next "ready" lists it. */
export function createdThread(threadId: string, subject: string | null, lastSeq: number, at: string): SupportThread {
  return {
    threadId,
    accountId: null,
    status: 'open',
    priority: null,
    subject,
    lastSeq,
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
  };
}

/** The list with the thread of `threadId` changed by `change`; the same list when it is not there. */
export function withThread(
  threads: readonly SupportThread[],
  threadId: string | null,
  change: (thread: SupportThread) => SupportThread,
): readonly SupportThread[] {
  const index = threads.findIndex((t) => t.threadId === threadId);
  const thread = threads[index];
  if (thread === undefined) return threads;
  const next = [...threads];
  next[index] = change(thread);
  return next;
}
