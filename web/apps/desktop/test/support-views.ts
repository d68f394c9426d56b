import type { SupportFeedItem, SupportThreadView } from '../src/support/view';

/** An open thread as the slice holds it, with nothing unread. */
export const threadView = (threadId: string, extra: Partial<SupportThreadView> = {}): SupportThreadView => ({
  threadId,
  subject: null,
  preview: null,
  createdAt: '2026-01-01T00:00:00Z',
  lastEventAt: null,
  unreadCount: 0,
  isOpen: true,
  awaitingReply: false,
  lastEventFromAgent: false,
  ...extra,
});

/** An operator's message of the feed, numbered `seq`, with the body "m<seq>". */
export const feedItem = (seq: number, extra: Partial<SupportFeedItem> = {}): SupportFeedItem => ({
  seq,
  side: 'operator',
  body: `m${seq}`,
  createdAt: '2026-01-01T00:00:00Z',
  attachments: [],
  systemKind: null,
  systemValue: null,
  systemReason: null,
  replyToSeq: 0,
  clientMsgId: null,
  ...extra,
});
