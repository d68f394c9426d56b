import * as z from 'zod/mini';
import { en } from 'zod/locales';

// The issue texts that go into a refusal's details are the English ones.
z.config(en());

// The support chat's wire contract: the records and frames of subprotocol "ortavo.support.v1".
export const SUPPORT_PROTOCOL = 'ortavo.support.v1';
export const NIL_THREAD_ID = '00000000-0000-0000-0000-000000000000';
export const MAX_SEQ = 9007199254740991;
export const MAX_CLIENT_FRAME_BYTES = 32768;
export const MAX_BODY_CHARS = 4000;

export class SupportError extends Error {
  override readonly name = 'SupportError';
  readonly status: number;
  readonly code: string;
  readonly traceId: string | null;
  readonly details: string | null;

  constructor(status: number, code: string, details: string | null = null, traceId: string | null = null) {
    super(`Support request failed (${code})`);
    this.status = status;
    this.code = code;
    this.details = details;
    this.traceId = traceId;
  }
}

export type Outcome<T> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly error: SupportError };

// ---- text forms ----

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const ACCOUNT = /^oidc_[0-9a-f]{48}$/;
const TOKEN = /^[a-z][a-z0-9]*(?:_[a-z0-9]+)*$/;
const OP_NAME = /^[a-z][a-z0-9]*(?:[._][a-z0-9]+)*$/;
const LOCALE = /^[a-z]{2}(?:-[A-Za-z0-9]{2,8})?$/;
const CONTENT_TYPE = /^[a-z]+\/[a-z0-9.+-]+$/;

const identifier = z.string().check(z.regex(UUID, 'must be an identifier'));
const accountId = z.string().check(z.regex(ACCOUNT, 'must be an account identifier'));
const actorId = z.union([accountId, identifier]);
const token = z.string().check(z.minLength(1), z.maxLength(32), z.regex(TOKEN, 'must be a token'));
const opName = z.string().check(z.minLength(2), z.maxLength(32), z.regex(OP_NAME, 'must be an operation name'));
const locale = z.string().check(z.regex(LOCALE, 'must be a locale'));
const time = z.iso.datetime({ offset: true });
const seq = z.number().check(z.int(), z.minimum(0), z.maximum(MAX_SEQ));
const positiveSeq = z.number().check(z.int(), z.minimum(1), z.maximum(MAX_SEQ));

/** What `schema` reads, turned into what `change` makes of it. */
const then = <T extends z.ZodMiniType, R>(schema: T, change: (value: z.output<T>) => R) => z.pipe(schema, z.transform(change));
// A member that may be left out, read as a given value when it is.
const orElse = <T extends z.ZodMiniType, D>(schema: T, fallback: D) => then(z.optional(schema), (value) => value ?? fallback);
const orNull = <T extends z.ZodMiniType>(schema: T) => orElse(schema, null);
const orFalse = orElse(z.boolean(), false);

// ---- body rules ----

/** Counts code points, not UTF-16 units: an emoji is one character. */
export function codePointLength(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

function forbiddenCodePoint(code: number): boolean {
  if (code < 32) return code !== 9 && code !== 10 && code !== 13;
  return (
    code === 127 ||
    code === 0x061c ||
    code === 0x200e ||
    code === 0x200f ||
    (code >= 0x202a && code <= 0x202e) ||
    (code >= 0x2066 && code <= 0x2069)
  );
}

export function hasForbiddenCharacters(text: string): boolean {
  for (const char of text) {
    if (forbiddenCodePoint(char.codePointAt(0) ?? 0)) return true;
  }
  return false;
}

export function utf8Length(text: string): number {
  let bytes = 0;
  for (const char of text) {
    const code = char.codePointAt(0) ?? 0;
    bytes += code <= 0x7f ? 1 : code <= 0x7ff ? 2 : code <= 0xffff ? 3 : 4;
  }
  return bytes;
}

const body = (limit = MAX_BODY_CHARS) =>
  z.string().check(
    z.minLength(1),
    z.refine((text) => !hasForbiddenCharacters(text), 'body contains unsupported control characters'),
    z.refine((text) => codePointLength(text) <= limit, `body must be at most ${limit} characters`),
  );

// ---- records ----

const attachmentSchema = z.object({
  attachmentId: identifier,
  kind: token,
  contentType: z.string().check(z.maxLength(80), z.regex(CONTENT_TYPE, 'must be a content type')),
  sizeBytes: z.number().check(z.int(), z.minimum(1), z.maximum(10485760)),
  filename: orNull(z.string().check(z.maxLength(120))),
  width: orNull(z.number().check(z.int(), z.minimum(1), z.maximum(30000))),
  height: orNull(z.number().check(z.int(), z.minimum(1), z.maximum(30000))),
  previewId: orNull(identifier),
});

const eventMembers = {
  threadId: identifier,
  seq,
  kind: token,
  authorKind: token,
  authorId: orNull(actorId),
  authorName: orNull(z.string().check(z.maxLength(64))),
  body: orElse(z.string().check(z.minLength(1), z.maxLength(4000)), ''),
  meta: z.optional(z.record(z.string(), z.unknown())),
  attachments: orElse(z.array(attachmentSchema).check(z.maxLength(8)), []),
  clientMsgId: orNull(identifier),
  createdAt: time,
  replyToSeq: orElse(positiveSeq, 0),
};

export type SupportMeta =
  | { readonly kind: 'message' | 'note' | 'thread_purged' | 'account_unrestricted' }
  | { readonly kind: 'status_changed'; readonly status: string | null; readonly reason: string | null }
  | { readonly kind: 'assigned' | 'unassigned'; readonly agentId: string | null; readonly agentName: string | null }
  | { readonly kind: 'priority_changed'; readonly priority: string | null }
  | { readonly kind: 'snoozed'; readonly until: string | null }
  | { readonly kind: 'lang_changed'; readonly locale: string | null }
  | { readonly kind: 'system_notice'; readonly notice: string | null }
  | { readonly kind: 'account_restricted'; readonly reason: string | null; readonly until: string | null }
  | { readonly kind: 'unknown'; readonly raw: Record<string, unknown> | null };

function decodeMeta(kind: string, raw: Record<string, unknown> | undefined): SupportMeta {
  const text = (name: string) => {
    const value = raw?.[name];
    return typeof value === 'string' && value !== '' ? value : null;
  };
  switch (kind) {
    case 'message':
    case 'note':
    case 'thread_purged':
    case 'account_unrestricted':
      return { kind };
    case 'status_changed':
      return { kind, status: text('status'), reason: text('reason') };
    case 'assigned':
    case 'unassigned':
      return { kind, agentId: text('agent_id'), agentName: text('agent_name') };
    case 'priority_changed':
      return { kind, priority: text('priority') };
    case 'snoozed':
      return { kind, until: text('until') };
    case 'lang_changed':
      return { kind, locale: text('locale') };
    case 'system_notice':
      return { kind, notice: text('notice') };
    case 'account_restricted':
      return { kind, reason: text('reason'), until: text('until') };
    default:
      return { kind: 'unknown', raw: raw ?? null };
  }
}

const eventSchema = then(z.object(eventMembers), ({ meta, ...event }) => ({ ...event, meta: decodeMeta(event.kind, meta) }));
export type SupportEvent = z.output<typeof eventSchema>;

const threadSchema = z.object({
  threadId: identifier,
  accountId: orNull(accountId),
  status: token,
  priority: orNull(token),
  subject: orNull(z.string().check(z.maxLength(120))),
  lastSeq: seq,
  lastEventKind: orNull(token),
  lastEventAuthorKind: orNull(token),
  lastEventPreview: orNull(z.string().check(z.maxLength(160))),
  lastEventAt: orNull(time),
  unreadCount: z.number().check(z.int(), z.minimum(0)),
  assignedAgentId: orNull(identifier),
  assignedAgentName: orNull(z.string().check(z.maxLength(64))),
  unansweredSince: orNull(time),
  snoozedUntil: orNull(time),
  locale: orNull(locale),
  createdAt: time,
  updatedAt: time,
  closedAt: orNull(time),
  folders: orElse(z.array(identifier).check(z.maxLength(64)), []),
});
export type SupportThread = z.output<typeof threadSchema>;

const participantSchema = z.object({
  actorKind: token,
  actorId: orNull(actorId),
  displayName: orNull(z.string().check(z.maxLength(64))),
  state: token,
  lastSeenAt: orNull(time),
});

const actorSchema = z.object({
  kind: token,
  agentId: orNull(identifier),
  role: orNull(token),
  displayName: orNull(z.string().check(z.minLength(1), z.maxLength(64))),
});

const atLeast = (minimum: number) => z.number().check(z.int(), z.minimum(minimum));
const limitsSchema = z.object({
  maxBodyChars: atLeast(1),
  maxSubjectChars: atLeast(1),
  maxAttachmentsPerMessage: atLeast(0),
  maxAttachmentBytes: atLeast(1),
  maxPreviewBytes: atLeast(1),
  maxOpenThreads: atLeast(1),
  sendPer10s: atLeast(1),
  commandPer10s: atLeast(1),
  typingMinIntervalMs: atLeast(0),
  typingTtlMs: atLeast(1),
  presenceTtlMs: atLeast(1),
  maxSocketsPerAccount: atLeast(1),
  historyPageMax: atLeast(1),
  maxFrameBytes: atLeast(1024),
  pingIntervalMs: atLeast(1000),
  resumeMaxEvents: atLeast(1),
  typingPreviewMaxChars: orElse(atLeast(0), 0),
});
export type SupportLimits = z.output<typeof limitsSchema>;

export const DEFAULT_LIMITS: SupportLimits = Object.freeze({
  maxBodyChars: 4000,
  maxSubjectChars: 120,
  maxAttachmentsPerMessage: 4,
  maxAttachmentBytes: 10485760,
  maxPreviewBytes: 204800,
  maxOpenThreads: 1,
  sendPer10s: 5,
  commandPer10s: 10,
  typingMinIntervalMs: 400,
  typingTtlMs: 4000,
  presenceTtlMs: 4000,
  maxSocketsPerAccount: 4,
  historyPageMax: 100,
  maxFrameBytes: 32768,
  pingIntervalMs: 20000,
  resumeMaxEvents: 500,
  typingPreviewMaxChars: 0,
});

const restrictionSchema = z.object({ reason: token, until: orNull(time) });
export type SupportRestriction = z.output<typeof restrictionSchema>;

const historyPageSchema = then(
  z.object({
    events: z.array(eventSchema).check(z.maxLength(200)),
    hasMore: z.boolean(),
    oldestSeq: orNull(positiveSeq),
  }),
  (page) => ({ ...page, events: [...page.events].sort((a, b) => a.seq - b.seq) }),
);
export type SupportHistoryPage = z.output<typeof historyPageSchema>;

// ---- server frames ----

const serverSchemas = {
  ready: z.object({
    type: z.literal('ready'),
    protocol: z.literal(SUPPORT_PROTOCOL),
    sessionId: identifier,
    serverTime: time,
    accountId: orNull(accountId),
    actor: actorSchema,
    threads: z.array(threadSchema).check(z.maxLength(200)),
    limits: limitsSchema,
    commandsVersion: atLeast(1),
    resumed: orFalse,
    restriction: orNull(restrictionSchema),
  }),
  event: then(
    z.object({
      type: z.literal('event'),
      ...eventMembers,
      catchup: orFalse,
      transient: orFalse,
      thread: orNull(threadSchema),
    }),
    ({ type, catchup, transient, thread, meta, ...event }) => ({
      type,
      catchup,
      transient,
      thread,
      event: { ...event, meta: decodeMeta(event.kind, meta) } as SupportEvent,
    }),
  ),
  ack: z.object({
    type: z.literal('ack'),
    op: opName,
    clientMsgId: identifier,
    threadId: orNull(identifier),
    seq: orNull(seq),
    createdAt: orNull(time),
    live: orFalse,
    duplicate: orFalse,
    purged: orFalse,
  }),
  typing: z.object({
    type: z.literal('typing'),
    threadId: identifier,
    actorKind: token,
    actorId: orNull(actorId),
    displayName: orNull(z.string().check(z.maxLength(64))),
    state: z.enum(['start', 'stop']),
    preview: orNull(z.string().check(z.maxLength(200))),
    expiresAt: time,
  }),
  presence: z.object({
    type: z.literal('presence'),
    threadId: identifier,
    participants: z.array(participantSchema).check(z.maxLength(16)),
  }),
  error: z.object({
    type: z.literal('error'),
    code: token,
    message: orNull(z.string().check(z.maxLength(200))),
    clientMsgId: orNull(identifier),
    threadId: orNull(identifier),
    retryAfterMs: orNull(z.number().check(z.int(), z.minimum(0), z.maximum(600000))),
    fatal: orFalse,
    closeCode: orNull(z.number().check(z.int(), z.minimum(1000), z.maximum(4999))),
    restriction: orNull(restrictionSchema),
  }),
  pong: z.object({ type: z.literal('pong'), serverTime: time, nonce: orNull(z.string().check(z.maxLength(64))) }),
} as const;

type ServerSchemas = typeof serverSchemas;
export type ServerFrame = { [K in keyof ServerSchemas]: z.output<ServerSchemas[K]> }[keyof ServerSchemas];
export type ServerFrameOf<K extends ServerFrame['type']> = Extract<ServerFrame, { type: K }>;

function describe(error: z.core.$ZodError): string {
  return error.issues.map((issue) => (issue.path.length ? `${issue.path.join('.')}: ${issue.message}` : issue.message)).join('; ');
}

/** A server frame, nothing for a message to ignore, or a 502 "protocol_mismatch". */
export function decodeServerFrame(data: unknown): Outcome<ServerFrame | null> {
  if (typeof data !== 'string') return { ok: true, value: null };
  let parsed: unknown;
  try {
    parsed = JSON.parse(data);
  } catch {
    return { ok: false, error: new SupportError(502, 'protocol_mismatch', 'not JSON') };
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return { ok: true, value: null };
  const type = (parsed as { type?: unknown }).type;
  if (typeof type !== 'string' || !Object.hasOwn(serverSchemas, type)) return { ok: true, value: null };
  const result = serverSchemas[type as keyof ServerSchemas].safeParse(parsed);
  if (!result.success) {
    return { ok: false, error: new SupportError(502, 'protocol_mismatch', `frame ${type}: ${describe(result.error)}`) };
  }
  return { ok: true, value: result.data as ServerFrame };
}

export function decodeHistoryPage(value: unknown): Outcome<SupportHistoryPage> {
  const result = historyPageSchema.safeParse(value);
  return result.success
    ? { ok: true, value: result.data }
    : { ok: false, error: new SupportError(502, 'protocol_mismatch', `page: ${describe(result.error)}`) };
}

// ---- client frames ----

const attachmentIds = z.array(identifier).check(z.minLength(1), z.maxLength(4));
const commandArgs = z
  .record(z.string().check(z.minLength(1), z.maxLength(32)), z.union([z.string(), z.number(), z.boolean()]))
  .check(z.refine((args) => Object.keys(args).length <= 8, 'command takes at most 8 arguments'));

const clientSchemas = {
  hello: z.strictObject({
    type: z.literal('hello'),
    client: z.strictObject({
      platform: token,
      appVersion: z.string().check(z.minLength(1), z.maxLength(32)),
      build: z.optional(atLeast(1)),
    }),
    locale: z.optional(locale),
    subscribe: z.optional(z.array(z.strictObject({ threadId: identifier, sinceSeq: seq })).check(z.maxLength(8))),
    view: z.optional(z.strictObject({ threadId: z.nullable(identifier) })),
  }),
  view: z.strictObject({ type: z.literal('view'), threadId: z.nullable(identifier) }),
  resume: z.strictObject({ type: z.literal('resume'), clientMsgId: identifier, threadId: identifier, sinceSeq: seq }),
  'thread.create': z
    .strictObject({
      type: z.literal('thread.create'),
      clientMsgId: identifier,
      subject: z.optional(
        z.string().check(
          z.minLength(1),
          z.refine((text) => codePointLength(text) <= 120, 'subject must be at most 120 characters'),
        ),
      ),
      body: z.optional(body()),
      attachmentIds: z.optional(attachmentIds),
      locale: z.optional(locale),
    })
    .check(
      z.refine((frame) => frame.body !== undefined || frame.attachmentIds !== undefined, 'thread.create needs a body or an attachment'),
    ),
  send: z
    .strictObject({
      type: z.literal('send'),
      clientMsgId: identifier,
      threadId: identifier,
      body: z.optional(body()),
      attachmentIds: z.optional(attachmentIds),
      replyToSeq: z.optional(positiveSeq),
    })
    .check(z.refine((frame) => frame.body !== undefined || frame.attachmentIds !== undefined, 'send needs a body or an attachment')),
  typing: z.strictObject({
    type: z.literal('typing'),
    threadId: identifier,
    state: z.enum(['start', 'stop']),
    preview: z.optional(z.string().check(z.maxLength(200))),
  }),
  read: z.strictObject({ type: z.literal('read'), clientMsgId: identifier, threadId: identifier, upToSeq: positiveSeq }),
  command: z.strictObject({
    type: z.literal('command'),
    clientMsgId: identifier,
    threadId: z.optional(identifier),
    name: token,
    args: z.optional(commandArgs),
  }),
  ping: z.strictObject({ type: z.literal('ping'), nonce: z.optional(z.string().check(z.maxLength(64))) }),
} as const;

type ClientSchemas = typeof clientSchemas;
export type ClientFrame = { [K in keyof ClientSchemas]: z.input<ClientSchemas[K]> }[keyof ClientSchemas];

/** The JSON text of a checked client frame, or a 400 "protocol_mismatch" / "frame_too_large". */
export function encodeClientFrame(frame: ClientFrame): Outcome<string> {
  const type = (frame as { type?: unknown }).type;
  if (typeof type !== 'string' || !Object.hasOwn(clientSchemas, type)) {
    return { ok: false, error: new SupportError(400, 'protocol_mismatch', `frame ${String(type)}: unknown type`) };
  }
  const result = clientSchemas[type as keyof ClientSchemas].safeParse(frame);
  if (!result.success) {
    return { ok: false, error: new SupportError(400, 'protocol_mismatch', `frame ${type}: ${describe(result.error)}`) };
  }
  const text = JSON.stringify(result.data);
  if (utf8Length(text) > MAX_CLIENT_FRAME_BYTES) return { ok: false, error: new SupportError(400, 'frame_too_large') };
  return { ok: true, value: text };
}

// ---- helpers ----

export function mergeEvents(old: readonly SupportEvent[], incoming: readonly SupportEvent[]): SupportEvent[] {
  const bySeq = new Map<number, SupportEvent>();
  for (const event of old) bySeq.set(event.seq, event);
  for (const event of incoming) bySeq.set(event.seq, event);
  return [...bySeq.values()].sort((a, b) => a.seq - b.seq);
}

export function restrictionActive(restriction: SupportRestriction | null, now: number): boolean {
  if (restriction === null) return false;
  if (restriction.until === null) return true;
  const until = Date.parse(restriction.until);
  return Number.isFinite(until) && until > now;
}
