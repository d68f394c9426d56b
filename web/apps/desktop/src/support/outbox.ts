import { NIL_THREAD_ID, type ClientFrame } from './protocol';

// The messages the user has written and the server has not yet taken for good, and the frame each goes as.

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

/** How many rows the outbox holds; a message beyond them is refused, never dropped silently. */
export const OUTBOX_CAPACITY = 200;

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
 * The rows, replaced whole on every change (a snapshot already handed out keeps the array it was given), with a
 * mark for a change that has not been saved yet.
 */
export class Outbox {
  private list: readonly SupportOutboxRow[] = [];
  /** Changed since the last save. */
  unsaved = false;

  get rows(): readonly SupportOutboxRow[] {
    return this.list;
  }

  get size(): number {
    return this.list.length;
  }

  find(match: (row: SupportOutboxRow) => boolean): SupportOutboxRow | undefined {
    return this.list.find(match);
  }

  has(clientMsgId: string): boolean {
    return this.list.some((row) => row.clientMsgId === clientMsgId);
  }

  add(row: SupportOutboxRow): void {
    this.list = [...this.list, row];
    this.unsaved = true;
  }

  update(match: (row: SupportOutboxRow) => boolean, change: (row: SupportOutboxRow) => SupportOutboxRow): void {
    let changed = false;
    const rows = this.list.map((row) => {
      if (!match(row)) return row;
      changed = true;
      return change(row);
    });
    if (!changed) return;
    this.list = rows;
    this.unsaved = true;
  }

  remove(clientMsgId: string): void {
    this.list = this.list.filter((row) => row.clientMsgId !== clientMsgId);
    this.unsaved = true;
  }

  removeThread(threadId: string): void {
    this.list = this.list.filter((row) => row.threadId !== threadId);
    this.unsaved = true;
  }

  clear(): void {
    this.list = [];
  }

  /** Rows that were on a lost socket: nothing says the server took them, so they go again. */
  requeueSending(): void {
    if (!this.list.some((row) => row.status === 'sending')) return;
    this.list = this.list.map((row) => (row.status === 'sending' ? { ...row, status: 'queued' } : row));
    this.unsaved = true;
  }

  /** Rows due to go at `now`, oldest first. */
  due(now: number): SupportOutboxRow[] {
    return this.list
      .filter((row) => isDue(row, now))
      .sort((a, b) => a.createdAt - b.createdAt || (a.clientMsgId < b.clientMsgId ? -1 : a.clientMsgId > b.clientMsgId ? 1 : 0));
  }

  hasDue(now: number): boolean {
    return this.list.some((row) => isDue(row, now));
  }
}

// A row the server refused for rate alone goes again by itself once its wait is over.
const isDue = (row: SupportOutboxRow, now: number) =>
  (row.status === 'queued' || (row.status === 'failed' && row.failureCode === 'rate_limited')) &&
  (row.retryAt === null || row.retryAt <= now);

/** The frame a row goes as; a new thread is opened in the language of the interface that was on the link. */
export function frameOfRow(row: SupportOutboxRow, interfaceLocale: string | null): ClientFrame {
  const body = row.body !== '' ? { body: row.body } : {};
  const attachmentIds = row.attachmentIds.length > 0 ? { attachmentIds: [...row.attachmentIds] } : {};
  switch (row.op) {
    case 'thread.create': {
      const language = interfaceLocale?.split('-')[0] ?? '';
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
