import { describe, expect, it } from 'vitest';
import {
  decodeHistoryPage,
  decodeServerFrame,
  encodeClientFrame,
  mergeEvents,
  restrictionActive,
  utf8Length,
  type ClientFrame,
  type SupportEvent,
} from './protocol';
import { openThreadRecord, readyRecord, wireLimits } from '../../test/support-frames';

const THREAD = '6f1c2a4e-8b7d-4c3a-9e21-0a1b2c3d4e5f';
const MSG = '0d9e8f7a-6b5c-4d3e-8f21-abcdefabcdef';
const AT = '2026-03-14T09:30:15Z';

const ready = readyRecord({ sessionId: MSG, serverTime: AT, threads: [openThreadRecord(THREAD, 3, AT)] });

const event = { type: 'event', threadId: THREAD, seq: 4, kind: 'message', authorKind: 'agent', body: 'Hi', createdAt: AT };

const decode = (value: unknown) => decodeServerFrame(JSON.stringify(value));

describe('decodeServerFrame', () => {
  it('turns valid frames into records with their defaults', () => {
    const result = decode(ready);
    expect(result.ok).toBe(true);
    if (!result.ok || result.value?.type !== 'ready') throw new Error('not ready');
    expect(result.value.resumed).toBe(false);
    expect(result.value.restriction).toBeNull();
    expect(result.value.limits.typingPreviewMaxChars).toBe(0);
    expect(result.value.threads[0]).toMatchObject({ subject: null, folders: [], lastEventAt: null });

    const decoded = decode({ ...event, extra: 'ignored' });
    if (!decoded.ok || decoded.value?.type !== 'event') throw new Error('not an event');
    expect(decoded.value).toMatchObject({ catchup: false, transient: false, thread: null });
    expect(decoded.value.event).toMatchObject({ seq: 4, body: 'Hi', attachments: [], clientMsgId: null, replyToSeq: 0 });
    expect(decoded.value.event).not.toHaveProperty('extra');
  });

  it.each([
    ['a message that is not text', new Uint8Array([1, 2]), null],
    ['a JSON array', '[1]', null],
    ['an object without a type', '{"x":1}', null],
    ['an unknown type', '{"type":"wave"}', null],
  ])('ignores %s', (_name, data, expected) => {
    expect(decodeServerFrame(data)).toEqual({ ok: true, value: expected });
  });

  it.each([
    ['text that is not JSON', '{oops'],
    ['a ready frame of another protocol', JSON.stringify({ ...ready, protocol: 'ortavo.support.v2' })],
    ['an upper-case thread identifier', JSON.stringify({ ...event, threadId: THREAD.toUpperCase() })],
    ['a seq beyond 2^53 - 1', JSON.stringify({ ...event, seq: 9007199254740992 })],
    ['a body longer than 4000 UTF-16 units', JSON.stringify({ ...event, body: 'x'.repeat(4001) })],
    ['an empty body', JSON.stringify({ ...event, body: '' })],
    [
      'nine attachments',
      JSON.stringify({
        ...event,
        attachments: Array(9).fill({ attachmentId: MSG, kind: 'original', contentType: 'image/png', sizeBytes: 1 }),
      }),
    ],
    ['a limit below its minimum', JSON.stringify({ ...ready, limits: wireLimits({ maxFrameBytes: 1023 }) })],
    ['a token with a double underscore', JSON.stringify({ type: 'error', code: 'rate__limited' })],
    ['a retry beyond ten minutes', JSON.stringify({ type: 'error', code: 'rate_limited', retryAfterMs: 600001 })],
    [
      'a typing state other than start or stop',
      JSON.stringify({ type: 'typing', threadId: THREAD, actorKind: 'agent', state: 'go', expiresAt: AT }),
    ],
    [
      'seventeen participants',
      JSON.stringify({ type: 'presence', threadId: THREAD, participants: Array(17).fill({ actorKind: 'agent', state: 'online' }) }),
    ],
    ['a pong without a time', JSON.stringify({ type: 'pong' })],
    ['an ack with a bad operation name', JSON.stringify({ type: 'ack', op: 'Send', clientMsgId: MSG })],
  ])('refuses %s as protocol_mismatch 502', (_name, text) => {
    const result = decodeServerFrame(text);
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.error).toMatchObject({ status: 502, code: 'protocol_mismatch', message: 'Support request failed (protocol_mismatch)' });
  });

  it.each([
    ['a seq below zero', { ...event, seq: -1 }, 'frame event: seq: Too small: expected number to be >=0'],
    ['a time that is a number', { type: 'pong', serverTime: 5 }, 'frame pong: serverTime: Invalid input: expected string, received number'],
    ['a bad identifier', { ...event, threadId: 'x' }, 'frame event: threadId: must be an identifier'],
    [
      'two faults',
      { type: 'pong', serverTime: 'soon', nonce: 'n'.repeat(65) },
      'frame pong: serverTime: Invalid ISO datetime; nonce: Too big: expected string to have <=64 characters',
    ],
  ])('names the frame, the member and the fault in the cause of %s', (_name, frame, details) => {
    const result = decode(frame);
    expect(!result.ok && result.error.details).toBe(details);
  });

  it.each([
    ['lang_changed', { locale: '' }, { kind: 'lang_changed', locale: null }],
    ['status_changed', { status: 'closed', reason: 7 }, { kind: 'status_changed', status: 'closed', reason: null }],
    ['account_restricted', { reason: 'flood', until: AT }, { kind: 'account_restricted', reason: 'flood', until: AT }],
    ['assigned', { agent_id: 'a', agent_name: 'Ann' }, { kind: 'assigned', agentId: 'a', agentName: 'Ann' }],
    ['fancy_new_kind', { anything: [1] }, { kind: 'unknown', raw: { anything: [1] } }],
    ['fancy_new_kind', undefined, { kind: 'unknown', raw: null }],
  ])('decodes the meta of %s', (kind, meta, expected) => {
    const result = decode({ ...event, kind, meta });
    if (!result.ok || result.value?.type !== 'event') throw new Error('not an event');
    expect(result.value.event.meta).toEqual(expected);
  });

  it('accepts times with an offset and fractions', () => {
    expect(decode({ type: 'pong', serverTime: '2026-03-14T12:30:15.123+03:00' }).ok).toBe(true);
    expect(decode({ type: 'pong', serverTime: 'yesterday' }).ok).toBe(false);
  });
});

describe('encodeClientFrame', () => {
  const send = { type: 'send', clientMsgId: MSG, threadId: THREAD } as const;
  const emoji = '\u{1F600}';

  it.each<[string, ClientFrame]>([
    ['a send with a body', { ...send, body: 'Hello\tthere\r\nfriend' }],
    ['a send of 4000 emoji (8000 UTF-16 units)', { ...send, body: emoji.repeat(4000) }],
    ['a send with attachments only', { ...send, attachmentIds: [MSG] }],
    [
      'a hello with everything',
      {
        type: 'hello',
        client: { platform: 'linux', appVersion: '1.2.3', build: 7 },
        locale: 'pt-BR',
        subscribe: [{ threadId: THREAD, sinceSeq: 3 }],
        view: { threadId: null },
      },
    ],
    ['a thread.create with a subject', { type: 'thread.create', clientMsgId: MSG, subject: 'VPN', body: 'x', locale: 'ru' }],
    [
      'a command with eight arguments',
      { type: 'command', clientMsgId: MSG, name: 'close', args: Object.fromEntries(Array.from({ length: 8 }, (_, i) => [`a${i}`, i])) },
    ],
    ['a ping without nonce', { type: 'ping' }],
    ['a view of no thread', { type: 'view', threadId: null }],
  ])('encodes %s', (_name, frame) => {
    const result = encodeClientFrame(frame);
    expect(result.ok).toBe(true);
    if (result.ok) expect(JSON.parse(result.value)).toEqual(frame);
  });

  it.each<[string, unknown, string]>([
    ['a send with neither body nor attachments', send, 'send needs a body or an attachment'],
    ['a thread.create with neither', { type: 'thread.create', clientMsgId: MSG }, 'thread.create needs a body or an attachment'],
    ['an empty attachment list', { ...send, attachmentIds: [] }, 'attachmentIds'],
    ['five attachments', { ...send, attachmentIds: Array(5).fill(MSG) }, 'attachmentIds'],
    ['4001 code points', { ...send, body: emoji.repeat(4001) }, 'body must be at most 4000 characters'],
    ['a body with U+200E', { ...send, body: 'a\u200Eb' }, 'body contains unsupported control characters'],
    ['a body with a NUL', { ...send, body: 'a\u0000b' }, 'body contains unsupported control characters'],
    ['a body with DEL', { ...send, body: 'a\u007Fb' }, 'body contains unsupported control characters'],
    ['a body with an Arabic letter mark', { ...send, body: '\u061C' }, 'body contains unsupported control characters'],
    ['a body with a bidi override', { ...send, body: 'x\u202Ey' }, 'body contains unsupported control characters'],
    ['a body with a bidi isolate', { ...send, body: 'x\u2069' }, 'body contains unsupported control characters'],
    [
      'a subject of 121 characters',
      { type: 'thread.create', clientMsgId: MSG, subject: 's'.repeat(121), body: 'x' },
      'subject must be at most 120 characters',
    ],
    [
      'a command with nine arguments',
      { type: 'command', clientMsgId: MSG, name: 'close', args: Object.fromEntries(Array.from({ length: 9 }, (_, i) => [`a${i}`, i])) },
      'command takes at most 8 arguments',
    ],
    ['a member not listed', { ...send, body: 'x', extra: 1 }, 'frame send'],
    ['a replyToSeq of 0', { ...send, body: 'x', replyToSeq: 0 }, 'replyToSeq'],
    ['an unknown type', { type: 'shout' }, 'frame shout'],
  ])('refuses %s', (_name, frame, cause) => {
    const result = encodeClientFrame(frame as ClientFrame);
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.error).toMatchObject({ status: 400, code: 'protocol_mismatch' });
    expect(result.error.details).toContain(cause);
  });

  it('refuses a frame beyond 32768 UTF-8 bytes as frame_too_large', () => {
    // A command's text arguments have no length rule of their own, so only the size limit stops them.
    const big = (bytes: number) => ({ type: 'command', clientMsgId: MSG, name: 'note', args: { text: 'x'.repeat(bytes) } }) as ClientFrame;
    const overhead = utf8Length(JSON.stringify(big(0)));
    expect(encodeClientFrame(big(32768 - overhead)).ok).toBe(true);
    const result = encodeClientFrame(big(32769 - overhead));
    expect(!result.ok && result.error).toMatchObject({ status: 400, code: 'frame_too_large' });
  });
});

describe('helpers', () => {
  const at = (seq: number, body = '') => ({ seq, body }) as SupportEvent;

  it('merges events by seq, the newer replacing the older', () => {
    expect(mergeEvents([at(3), at(5, 'old')], [at(4), at(5, 'new')]).map((e) => [e.seq, e.body])).toEqual([
      [3, ''],
      [4, ''],
      [5, 'new'],
    ]);
  });

  it('counts UTF-8 bytes per code point', () => {
    expect(utf8Length('a\u00e9\u20ac\u{1F600}')).toBe(1 + 2 + 3 + 4);
  });

  it('holds a restriction while its end is missing or ahead', () => {
    const now = Date.parse(AT);
    expect(restrictionActive(null, now)).toBe(false);
    expect(restrictionActive({ reason: 'manual', until: null }, now)).toBe(true);
    expect(restrictionActive({ reason: 'flood', until: '2026-03-14T09:30:16Z' }, now)).toBe(true);
    expect(restrictionActive({ reason: 'flood', until: AT }, now)).toBe(false);
  });

  it('sorts a history page by seq and refuses a bad one', () => {
    const page = decodeHistoryPage({
      events: [
        { ...event, seq: 9 },
        { ...event, seq: 2 },
      ].map(({ type: _t, ...e }) => e),
      hasMore: false,
    });
    expect(page.ok && page.value.events.map((e) => e.seq)).toEqual([2, 9]);
    expect(page.ok && page.value.oldestSeq).toBeNull();
    expect(decodeHistoryPage({ events: [], hasMore: 'yes' }).ok).toBe(false);
  });
});
