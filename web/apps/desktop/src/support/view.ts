import type { SupportRestriction } from './protocol';
import type { OutboxStatus } from './outbox';
import type { SupportSnapshot } from './session';

// The support session as the store keeps it: only what the screens read.

export type SupportConnection = 'idle' | 'signed_out' | 'connecting' | 'waiting' | 'syncing' | 'live' | 'unavailable';

export interface SupportThreadView {
  readonly threadId: string;
  readonly subject: string | null;
  readonly preview: string | null;
  readonly createdAt: string;
  readonly lastEventAt: string | null;
  readonly unreadCount: number;
  readonly isOpen: boolean;
  readonly awaitingReply: boolean;
  readonly lastEventFromAgent: boolean;
}

export interface SupportFeedAttachment {
  readonly attachmentId: string;
  readonly contentType: string;
  readonly sizeBytes: number;
  readonly fileName: string | null;
  readonly width: number | null;
  readonly height: number | null;
}

export interface SupportFeedItem {
  readonly seq: number;
  readonly side: 'mine' | 'operator' | 'system';
  readonly body: string;
  readonly createdAt: string;
  readonly attachments: readonly SupportFeedAttachment[];
  readonly systemKind: string | null;
  readonly systemValue: string | null;
  readonly systemReason: string | null;
  readonly replyToSeq: number;
  readonly clientMsgId: string | null;
}

export interface SupportPendingItem {
  readonly clientMsgId: string;
  readonly body: string;
  readonly attachmentCount: number;
  readonly delivery: OutboxStatus;
  readonly failureCode: string | null;
  readonly retryAt: number | null;
  readonly createdAt: string;
  readonly replyToSeq: number;
}

export interface SupportViewLimits {
  readonly maxBodyChars: number;
  readonly maxAttachments: number;
  readonly maxAttachmentBytes: number;
  readonly maxOpenThreads: number;
}

export interface SupportView {
  readonly connection: SupportConnection;
  readonly threads: readonly SupportThreadView[];
  readonly selectedThreadId: string | null;
  readonly feed: readonly SupportFeedItem[];
  readonly pending: readonly SupportPendingItem[];
  readonly operatorTyping: boolean;
  readonly operatorOnline: boolean;
  readonly hasMoreHistory: boolean;
  readonly loadingHistory: boolean;
  readonly lastError: string | null;
  readonly recoveredDraft: string | null;
  readonly sendingAllowedAt: number | null;
  readonly retryAt: number | null;
  readonly limits: SupportViewLimits;
  readonly restriction: SupportRestriction | null;
}

const isoOrEmpty = (ms: number) => (Number.isFinite(ms) ? new Date(ms).toISOString() : '');

export function toSupportView(snapshot: SupportSnapshot): SupportView {
  const feed: SupportFeedItem[] = snapshot.events.map((event) => {
    const message = event.kind === 'message';
    const restricted = event.meta.kind === 'account_restricted' ? event.meta : null;
    return {
      seq: event.seq,
      side: !message ? 'system' : event.authorKind === 'user' ? 'mine' : event.authorKind === 'agent' ? 'operator' : 'system',
      body: event.body,
      createdAt: event.createdAt,
      attachments: event.attachments
        .filter((a) => a.kind === 'original')
        .map((a) => ({
          attachmentId: a.attachmentId,
          contentType: a.contentType,
          sizeBytes: a.sizeBytes,
          fileName: a.filename,
          width: a.width,
          height: a.height,
        })),
      systemKind: message ? null : event.kind,
      systemValue: restricted?.until ?? null,
      systemReason: restricted?.reason ?? null,
      replyToSeq: event.replyToSeq,
      clientMsgId: event.clientMsgId,
    };
  });
  const shown = new Set(feed.flatMap((item) => (item.clientMsgId !== null ? [item.clientMsgId] : [])));
  const highest = feed.at(-1)?.seq ?? 0;
  const pending: SupportPendingItem[] = snapshot.outbox
    .filter(
      (row) =>
        row.status !== 'delivered' ||
        (row.threadId === snapshot.selectedThreadId && !shown.has(row.clientMsgId) && (row.seq ?? 0) > highest),
    )
    .map((row) => ({
      clientMsgId: row.clientMsgId,
      body: row.body,
      attachmentCount: row.attachmentIds.length,
      delivery: row.status,
      failureCode: row.failureCode,
      retryAt: row.retryAt,
      createdAt: isoOrEmpty(row.createdAt),
      replyToSeq: row.replyToSeq ?? 0,
    }));
  return {
    connection: snapshot.connection === 'suspended' ? 'idle' : snapshot.connection,
    threads: snapshot.threads.map((thread) => ({
      threadId: thread.threadId,
      subject: thread.subject,
      preview: thread.lastEventPreview,
      createdAt: thread.createdAt,
      lastEventAt: thread.lastEventAt,
      unreadCount: thread.unreadCount,
      isOpen: thread.status !== 'closed',
      awaitingReply: thread.lastEventAuthorKind === 'user',
      lastEventFromAgent: thread.lastEventAuthorKind === 'agent',
    })),
    selectedThreadId: snapshot.selectedThreadId,
    feed,
    pending,
    operatorTyping: snapshot.agentTyping,
    operatorOnline: snapshot.agentOnline,
    hasMoreHistory: snapshot.hasMoreHistory,
    loadingHistory: snapshot.isLoadingHistory,
    lastError: snapshot.lastError,
    recoveredDraft: snapshot.recoveredDraft,
    sendingAllowedAt: snapshot.sendingAllowedAt,
    retryAt: snapshot.retryAt,
    limits: {
      maxBodyChars: snapshot.limits.maxBodyChars,
      maxAttachments: snapshot.limits.maxAttachmentsPerMessage,
      maxAttachmentBytes: snapshot.limits.maxAttachmentBytes,
      maxOpenThreads: snapshot.limits.maxOpenThreads,
    },
    restriction: snapshot.restriction,
  };
}
