import { describe, expect, it } from 'vitest';
import { decodeServerFrame, type ServerFrame } from './protocol';
import { openThreadRecord, readyRecord } from '../../test/support-frames';
import { newOutboxRow, type SupportOutboxRow } from './outbox';
import { SupportSession, type SessionInput, type SessionOutput } from './session';

const T1 = '11111111-1111-4111-8111-111111111111';
const T2 = '22222222-2222-4222-8222-222222222222';
const ACCOUNT = 'oidc_' + 'a'.repeat(48);
const START = Date.parse('2026-03-14T09:00:00Z');
const iso = (ms: number) => new Date(ms).toISOString();

function frame(value: Record<string, unknown>): ServerFrame {
  const result = decodeServerFrame(JSON.stringify(value));
  if (!result.ok || result.value === null) throw new Error(`bad fixture frame ${JSON.stringify(value)}`);
  return result.value;
}

const thread = (threadId: string, lastSeq: number, extra: Record<string, unknown> = {}) =>
  openThreadRecord(threadId, lastSeq, iso(START), extra);

const readyFrame = (threads: unknown[], limits: Record<string, number> = {}, extra: Record<string, unknown> = {}) =>
  frame(
    readyRecord({
      sessionId: T2,
      serverTime: iso(START),
      threads,
      limits: { historyPageMax: 50, ...limits },
      extra: { accountId: ACCOUNT, ...extra },
    }),
  );

const eventRecord = (seq: number, extra: Record<string, unknown> = {}) => ({
  threadId: T1,
  seq,
  kind: 'message',
  authorKind: 'agent',
  body: `m${seq}`,
  createdAt: iso(START + seq),
  ...extra,
});
const eventFrame = (seq: number, extra: Record<string, unknown> = {}) => frame({ type: 'event', ...eventRecord(seq, extra) });

/** A session with a numbered identifier generator and a clock that tests move by hand. */
class Harness {
  now = START;
  private ids = 0;
  readonly session = new SupportSession({
    platform: 'linux',
    appVersion: '1.0.0',
    newId: () => `00000000-0000-4000-8000-${String(++this.ids).padStart(12, '0')}`,
  });

  feed(input: SessionInput): SessionOutput[] {
    return this.session.handle(input, this.now);
  }

  frame(value: ServerFrame): SessionOutput[] {
    return this.feed({ type: 'frame', frame: value });
  }

  /** Signed in, activated, connected and ready with the given threads; the newest page of T1 when it has events. */
  live(threads: unknown[] = [thread(T1, 0)], events = 0): this {
    this.feed({ type: 'identity', fingerprint: 'acct-1' });
    this.feed({ type: 'activate' });
    this.feed({ type: 'ticket.minted', url: 'wss://support.test/ws' });
    this.feed({ type: 'connected', locale: 'ru-RU' });
    let out = this.frame(readyFrame(threads));
    if (events > 0) out = this.loaded(Array.from({ length: events }, (_, i) => eventRecord(i + 1)));
    // The thread is not subscribed yet: the server answers the resume that follows.
    for (const sentFrame of sent(out)) {
      if (sentFrame.type !== 'resume') continue;
      this.frame(frame({ type: 'ack', op: 'resume', clientMsgId: sentFrame.clientMsgId, threadId: T1, seq: events, live: true }));
    }
    return this;
  }

  loaded(events: unknown[], hasMore = false): SessionOutput[] {
    const result = events.map((e) => (frame({ type: 'event', ...(e as object) }) as Extract<ServerFrame, { type: 'event' }>).event);
    return this.feed({ type: 'history.loaded', page: { events: result, hasMore, oldestSeq: null } });
  }

  enqueue(body: string, extra: Partial<SupportOutboxRow> = {}): SessionOutput[] {
    const clientMsgId = `cccccccc-0000-4000-8000-${String(++this.ids).padStart(12, '0')}`;
    return this.feed({ type: 'enqueue', row: newOutboxRow({ clientMsgId, op: 'send', body, threadId: T1, ...extra }, this.now) });
  }

  get snap() {
    return this.session.snapshot();
  }
}

const kinds = (outputs: SessionOutput[]) => outputs.map((o) => (o.kind === 'send' ? `send:${o.frame.type}` : o.kind));
const sent = (outputs: SessionOutput[]) => outputs.flatMap((o) => (o.kind === 'send' ? [o.frame] : []));

describe('SupportSession lifecycle', () => {
  it('connects on activation, says hello and goes live on ready', () => {
    const h = new Harness();
    expect(h.feed({ type: 'activate' })).toEqual([]);
    expect(h.snap.connection).toBe('signed_out');

    const fresh = new Harness();
    fresh.feed({ type: 'identity', fingerprint: 'acct-1' });
    expect(kinds(fresh.feed({ type: 'activate' }))).toEqual(['ticket.mint']);
    expect(fresh.snap.connection).toBe('connecting');
    expect(fresh.feed({ type: 'ticket.minted', url: 'wss://support.test/ws?ticket=x' })[0]).toEqual({
      kind: 'socket.open',
      url: 'wss://support.test/ws?ticket=x',
    });
    const hello = sent(fresh.feed({ type: 'connected', locale: 'ru' }));
    expect(hello).toEqual([{ type: 'hello', client: { platform: 'linux', appVersion: '1.0.0' }, locale: 'ru' }]);

    const out = fresh.frame(readyFrame([thread(T1, 3)]));
    expect(fresh.snap.connection).toBe('syncing');
    expect(out).toContainEqual({ kind: 'history.load', threadId: T1, beforeSeq: null, limit: 50 });
  });

  it('goes live once the newest page reaches the thread and resubscribes from where it stopped after a drop', () => {
    const h = new Harness().live([thread(T1, 3)], 3);
    expect(h.snap.connection).toBe('live');
    expect(h.snap.events.map((e) => e.seq)).toEqual([1, 2, 3]);

    const failed = h.feed({ type: 'socket.failed' });
    expect(failed).toContainEqual({ kind: 'reconnect.schedule', attempt: 0 });
    h.feed({ type: 'reconnect.scheduled', at: h.now + 700 });
    expect(h.snap.connection).toBe('waiting');
    h.now += 700;
    expect(kinds(h.feed({ type: 'tick' }))).toContain('ticket.mint');
    h.feed({ type: 'ticket.minted', url: 'wss://support.test/ws' });
    const [hello] = sent(h.feed({ type: 'connected', locale: null }));
    expect(hello).toMatchObject({ subscribe: [{ threadId: T1, sinceSeq: 3 }] });
    h.frame(readyFrame([thread(T1, 3)]));
    expect(h.snap.connection).toBe('live');
  });

  it('counts reconnect attempts up, and back to 0 only after a link that stayed up for 30 s', () => {
    const h = new Harness().live();
    const attempt = () => h.feed({ type: 'socket.failed' }).find((o) => o.kind === 'reconnect.schedule');
    const readyAgain = () => {
      h.feed({ type: 'connected', locale: null });
      h.frame(readyFrame([thread(T1, 0)]));
    };
    expect([0, 1, 2].map(() => attempt())).toEqual([0, 1, 2].map((n) => ({ kind: 'reconnect.schedule', attempt: n })));
    // A server that accepts and drops at once: every "ready" is followed by a loss, and the backoff keeps growing.
    const storm = [3, 4, 5].map(() => {
      readyAgain();
      h.now += 29999;
      return attempt();
    });
    expect(storm).toEqual([3, 4, 5].map((n) => ({ kind: 'reconnect.schedule', attempt: n })));
    readyAgain();
    h.now += 30000;
    expect(attempt()).toEqual({ kind: 'reconnect.schedule', attempt: 0 });
  });

  it.each([
    [
      'a hello that gets no "ready"',
      () => {
        const h = new Harness();
        h.feed({ type: 'identity', fingerprint: 'acct-1' });
        h.feed({ type: 'activate' });
        h.feed({ type: 'ticket.minted', url: 'wss://support.test/ws' });
        return { h, owe: () => h.feed({ type: 'connected', locale: null }), stage: 'connecting' };
      },
    ],
    [
      'a gap whose resume is never acknowledged',
      () => {
        const h = new Harness().live([thread(T1, 2)], 2);
        return { h, owe: () => h.frame(eventFrame(4)), stage: 'live' };
      },
    ],
  ])('gives up on %s after 15 s, closing with 1000 and reconnecting', (_name, setUp) => {
    const { h, owe, stage } = setUp();
    const started = h.now;
    expect(owe().at(-1)).toEqual({ kind: 'wake', at: started + 15000 });
    expect(h.snap.connection).toBe(stage);
    h.now = started + 14999;
    expect(kinds(h.feed({ type: 'tick' }))).not.toContain('socket.close');
    h.now = started + 15000;
    expect(h.feed({ type: 'tick' }).slice(0, 2)).toEqual([
      { kind: 'socket.close', code: 1000 },
      { kind: 'reconnect.schedule', attempt: 0 },
    ]);
    expect(h.snap.connection).toBe('connecting');
  });

  it('asks for the gap again on the next link, and owes nothing once the resume is answered', () => {
    const h = new Harness().live([thread(T1, 2)], 2);
    const [resume] = sent(h.frame(eventFrame(4)));
    expect(resume).toMatchObject({ type: 'resume', threadId: T1, sinceSeq: 2 });
    h.now += 15000;
    h.feed({ type: 'tick' });
    h.feed({ type: 'reconnect.scheduled', at: h.now });
    h.feed({ type: 'tick' });
    h.feed({ type: 'ticket.minted', url: 'wss://support.test/ws' });
    expect(sent(h.feed({ type: 'connected', locale: null }))[0]).toMatchObject({ subscribe: [{ threadId: T1, sinceSeq: 2 }] });
    h.frame(readyFrame([thread(T1, 4)]));
    const [again] = sent(h.frame(eventFrame(4)).concat(h.frame(eventFrame(6))));
    expect(again).toMatchObject({ type: 'resume', sinceSeq: 4 });
    if (again?.type !== 'resume') throw new Error('no resume');
    h.frame(frame({ type: 'ack', op: 'resume', clientMsgId: again.clientMsgId, threadId: T1, seq: 6, live: true }));
    expect(h.snap.events.map((e) => e.seq)).toEqual([1, 2, 4, 6]);
    h.now += 15000;
    expect(kinds(h.feed({ type: 'tick' }))).not.toContain('socket.close');
  });

  it.each([
    ['unauthorized', 'signed_out'],
    ['session_expired', 'signed_out'],
    ['support_not_configured', 'unavailable'],
    ['protocol_mismatch', 'unavailable'],
    ['upstream_unreachable', 'connecting'],
  ])('turns the ticket failure %s into %s', (code, stage) => {
    const h = new Harness();
    h.feed({ type: 'identity', fingerprint: 'acct-1' });
    h.feed({ type: 'activate' });
    const out = h.feed({ type: 'ticket.failed', code });
    expect(h.snap.connection).toBe(stage);
    expect(h.snap.lastError).toBe(code);
    expect(kinds(out).includes('reconnect.schedule')).toBe(stage === 'connecting');
  });

  it.each([
    ['deactivated', (h: Harness) => h.feed({ type: 'deactivate' }), 'suspended'],
    ['signed out', (h: Harness) => h.feed({ type: 'identity', fingerprint: null }), 'signed_out'],
  ])('schedules no reconnect for a ticket that fails once support is %s', (_name, leave, stage) => {
    // The engine that does not know the ticket operation turns support off before its failure arrives.
    const h = new Harness();
    h.feed({ type: 'identity', fingerprint: 'acct-1' });
    h.feed({ type: 'activate' });
    leave(h);
    const out = h.feed({ type: 'ticket.failed', code: 'upstream_unreachable' });
    expect(kinds(out)).not.toContain('reconnect.schedule');
    expect(h.snap.connection).toBe(stage);
    h.now += 60000;
    expect(kinds(h.feed({ type: 'tick' }))).not.toContain('ticket.mint');
  });

  it('suspends on deactivation, putting rows on their way back in the queue', () => {
    const h = new Harness().live();
    h.enqueue('hello');
    expect(h.snap.outbox[0]?.status).toBe('sending');
    const out = h.feed({ type: 'deactivate' });
    expect(kinds(out)).toEqual(['socket.close', 'outbox.persist']);
    expect(h.snap.connection).toBe('suspended');
    expect(h.snap.outbox[0]?.status).toBe('queued');
  });

  it('forgets the previous person on an identity change', () => {
    const h = new Harness().live([thread(T1, 2)], 2);
    h.enqueue('mine');
    const out = h.feed({ type: 'identity', fingerprint: null });
    expect(kinds(out)).toEqual(['socket.close', 'outbox.erase']);
    expect(h.snap).toMatchObject({ connection: 'signed_out', threads: [], events: [], outbox: [], selectedThreadId: null });

    const other = new Harness().live();
    expect(kinds(other.feed({ type: 'identity', fingerprint: 'acct-2' }))).toEqual(['socket.close', 'ticket.mint']);
    expect(other.snap.connection).toBe('connecting');
  });

  it('closes the socket after a ping unanswered for 60 s and schedules a reconnect', () => {
    const h = new Harness().live();
    h.now += 20000;
    expect(sent(h.feed({ type: 'tick' }))).toEqual([{ type: 'ping' }]);
    h.now += 59999;
    expect(kinds(h.feed({ type: 'tick' }))).not.toContain('socket.close');
    h.now += 1;
    const out = h.feed({ type: 'tick' });
    expect(out.slice(0, 2)).toEqual([
      { kind: 'socket.close', code: 1000 },
      { kind: 'reconnect.schedule', attempt: 0 },
    ]);
  });

  it('keeps the link on a pong and wakes for the next ping', () => {
    const h = new Harness().live();
    h.now += 20000;
    h.feed({ type: 'tick' });
    h.now += 10;
    const out = h.frame(frame({ type: 'pong', serverTime: iso(h.now) }));
    expect(out).toEqual([{ kind: 'wake', at: h.now + 20000 }]);
  });

  it('closes with the close code of a fatal error and reconnects', () => {
    const h = new Harness().live();
    const out = h.frame(frame({ type: 'error', code: 'ticket_invalid', fatal: true, closeCode: 4401 }));
    expect(out.slice(0, 2)).toEqual([
      { kind: 'socket.close', code: 4401 },
      { kind: 'reconnect.schedule', attempt: 0 },
    ]);
    expect(h.snap.lastError).toBe('ticket_invalid');
  });
});

describe('SupportSession outbox', () => {
  it('holds messages until live, then sends them in order and marks them delivered by their events', () => {
    const h = new Harness();
    h.feed({ type: 'identity', fingerprint: 'acct-1' });
    h.feed({ type: 'activate' });
    h.enqueue('first');
    h.now += 1;
    h.enqueue('second');
    expect(h.snap.outbox.map((r) => r.status)).toEqual(['queued', 'queued']);
    h.feed({ type: 'ticket.minted', url: 'wss://x' });
    h.feed({ type: 'connected', locale: null });
    const out = h.frame(readyFrame([thread(T1, 0)]));
    expect(
      sent(out)
        .filter((f) => f.type === 'send')
        .map((f) => (f as { body: string }).body),
    ).toEqual(['first', 'second']);
    expect(h.snap.outbox.map((r) => [r.status, r.attempts])).toEqual([
      ['sending', 1],
      ['sending', 1],
    ]);

    const first = h.snap.outbox[0];
    h.frame(eventFrame(1, { authorKind: 'user', clientMsgId: first?.clientMsgId }));
    expect(h.snap.outbox[0]).toMatchObject({ status: 'delivered', seq: 1 });
  });

  it('removes a send acknowledged as duplicate and ignores acks of unknown rows', () => {
    const h = new Harness().live();
    h.enqueue('once');
    const row = h.snap.outbox[0];
    const before = h.snap;
    expect(h.frame(frame({ type: 'ack', op: 'send', clientMsgId: T2, seq: 9 })).filter((o) => o.kind !== 'wake')).toEqual([]);
    expect(h.snap.outbox).toBe(before.outbox);
    h.frame(frame({ type: 'ack', op: 'send', clientMsgId: row?.clientMsgId, threadId: T1, seq: 1, duplicate: true }));
    expect(h.snap.outbox).toEqual([]);
  });

  it.each([
    ['a body with a bidi override', 'a\u202Eb', {}, 'invalid_argument', 'failed'],
    ['five attachments', 'x', { attachmentIds: Array(5).fill(T2) }, 'attachment_rejected', null],
    ['4001 characters', 'y'.repeat(4001), {}, 'body_too_long', null],
    ['an empty message', '', {}, 'body_empty', null],
    ['a subject of 121 characters', 'x', { op: 'thread.create' as const, subject: 's'.repeat(121) }, 'invalid_argument', null],
  ])('refuses %s', (_name, body, extra, code, rowStatus) => {
    const h = new Harness().live();
    h.enqueue(body, extra);
    expect(h.snap.lastError).toBe(code);
    expect(h.snap.outbox.map((r) => r.status)).toEqual(rowStatus === null ? [] : [rowStatus]);
  });

  it('ignores messages while nobody is signed in', () => {
    const h = new Harness();
    h.enqueue('anyone?');
    expect(h.snap.outbox).toEqual([]);
  });

  it('admits five messages in ten seconds and hands the sixth back', () => {
    const h = new Harness().live();
    const firstAt = h.now;
    for (let i = 0; i < 5; i += 1) {
      h.enqueue(`m${i}`);
      h.now += 100;
    }
    expect(h.snap.outbox).toHaveLength(5);
    h.enqueue('sixth');
    expect(h.snap).toMatchObject({ lastError: 'rate_limited', recoveredDraft: 'sixth', sendingAllowedAt: firstAt + 10500 });
    expect(h.snap.outbox).toHaveLength(5);
    h.now = firstAt + 10500;
    h.feed({ type: 'tick' });
    expect(h.snap.lastError).toBeNull();
    h.enqueue('now it goes');
    expect(h.snap.outbox).toHaveLength(6);
  });

  it.each([
    [2000, 2000],
    [undefined, 500],
  ])('puts a row refused rate_limited (retryAfterMs %s) back for %s ms and holds new ones', (retryAfterMs, pause) => {
    const h = new Harness().live();
    h.enqueue('hurry');
    const row = h.snap.outbox[0];
    const out = h.frame(frame({ type: 'error', code: 'rate_limited', clientMsgId: row?.clientMsgId, retryAfterMs }));
    expect(h.snap.outbox[0]).toMatchObject({ status: 'queued', retryAt: h.now + pause });
    expect(h.snap.sendingAllowedAt).toBe(h.now + pause);
    expect(out).toContainEqual({ kind: 'wake', at: h.now + pause });
    h.enqueue('blocked');
    expect(h.snap.recoveredDraft).toBe('blocked');
    h.now += pause;
    expect(sent(h.feed({ type: 'tick' }))).toMatchObject([{ type: 'send', body: 'hurry' }]);
  });

  it('stops sending when its own window is full and resumes when it frees', () => {
    const h = new Harness().live();
    for (let i = 0; i < 5; i += 1) h.enqueue(`m${i}`);
    // The server asks for all five again at once: the client's own window still holds their first sends.
    for (const row of h.snap.outbox) {
      h.frame(frame({ type: 'error', code: 'rate_limited', clientMsgId: row.clientMsgId, retryAfterMs: 0 }));
    }
    const out = h.feed({ type: 'tick' });
    expect(sent(out)).toEqual([]);
    expect(out.at(-1)).toEqual({ kind: 'wake', at: START + 10500 });
  });

  it('hands back a message to a closed thread and shows the thread closed', () => {
    const h = new Harness().live();
    h.enqueue('too late');
    const row = h.snap.outbox[0];
    h.frame(frame({ type: 'error', code: 'thread_closed', clientMsgId: row?.clientMsgId, threadId: T1 }));
    expect(h.snap.outbox).toEqual([]);
    expect(h.snap.recoveredDraft).toBe('too late');
    expect(h.snap.threads[0]).toMatchObject({ status: 'closed', closedAt: iso(h.now) });
  });

  it('marks a row failed on another error, retries and discards it', () => {
    const h = new Harness().live();
    h.enqueue('quote');
    const id = h.snap.outbox[0]?.clientMsgId ?? '';
    h.frame(frame({ type: 'error', code: 'reply_target_not_found', clientMsgId: id }));
    expect(h.snap.outbox[0]).toMatchObject({ status: 'failed', failureCode: 'reply_target_not_found' });
    expect(sent(h.feed({ type: 'retry', clientMsgId: id }))).toMatchObject([{ type: 'send', clientMsgId: id }]);
    expect(h.snap.lastError).toBeNull();
    h.frame(frame({ type: 'error', code: 'reply_target_not_found', clientMsgId: id }));
    expect(kinds(h.feed({ type: 'discard', clientMsgId: id }))).toContain('outbox.persist');
    expect(h.snap.outbox).toEqual([]);
  });

  it('opens a thread, selecting it on the ack even when the ack says duplicate', () => {
    for (const duplicate of [false, true]) {
      const h = new Harness().live([]);
      h.feed({ type: 'enqueue', row: newOutboxRow({ clientMsgId: T2, op: 'thread.create', body: 'help', subject: 'VPN' }, h.now) });
      expect(sent(h.session.handle({ type: 'tick' }, h.now))).toEqual([]);
      const created = h.snap.outbox[0];
      expect(created?.status).toBe('sending');
      h.frame(frame({ type: 'ack', op: 'thread.create', clientMsgId: T2, threadId: T1, seq: 0, createdAt: iso(h.now), duplicate }));
      expect(h.snap).toMatchObject({ selectedThreadId: T1, connection: 'live' });
      expect(h.snap.threads[0]).toMatchObject({ threadId: T1, status: 'open', subject: 'VPN', lastSeq: 0 });
      expect(h.snap.outbox.map((r) => r.status)).toEqual(duplicate ? [] : ['delivered']);
      h.frame(eventFrame(1, { authorKind: 'user', body: 'help', clientMsgId: T2 }));
      expect(h.snap.events.map((e) => e.seq)).toEqual([1]);
    }
  });

  it('sends a new thread with the language of the interface locale', () => {
    const h = new Harness().live([]);
    const out = h.feed({ type: 'enqueue', row: newOutboxRow({ clientMsgId: T2, op: 'thread.create', body: 'hi' }, h.now) });
    expect(sent(out)).toEqual([{ type: 'thread.create', clientMsgId: T2, body: 'hi', locale: 'ru' }]);
  });
});

describe('SupportSession feed', () => {
  it('buffers an event after a gap, resumes once, and applies the buffer on the ack', () => {
    const h = new Harness().live([thread(T1, 5)], 5);
    const first = h.frame(eventFrame(7));
    expect(sent(first)).toEqual([{ type: 'resume', clientMsgId: expect.any(String), threadId: T1, sinceSeq: 5 }]);
    expect(sent(h.frame(eventFrame(9)))).toEqual([]);
    expect(h.snap.events.at(-1)?.seq).toBe(5);
    h.frame(eventFrame(6));
    expect(h.snap.events.map((e) => e.seq)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    const resumeId = (sent(first)[0] as { clientMsgId: string }).clientMsgId;
    h.frame(frame({ type: 'ack', op: 'resume', clientMsgId: resumeId, threadId: T1, seq: 9, live: true }));
    expect(h.snap.events.map((e) => e.seq)).toEqual([1, 2, 3, 4, 5, 6, 7, 9]);
    expect(sent(h.frame(eventFrame(11)))).toHaveLength(1);
  });

  it('applies replayed events whatever their numbers', () => {
    const h = new Harness().live([thread(T1, 2)], 2);
    expect(sent(h.frame(frame({ type: 'event', ...eventRecord(8), catchup: true })))).toEqual([]);
    expect(h.snap.events.at(-1)?.seq).toBe(8);
  });

  it('counts operator messages as unread unless the user watches the thread', () => {
    const h = new Harness().live([thread(T1, 1)], 1);
    h.frame(eventFrame(2));
    expect(h.snap.threads[0]?.unreadCount).toBe(0);
    h.feed({ type: 'viewing', viewing: false });
    h.frame(eventFrame(3));
    h.frame(eventFrame(4, { authorKind: 'user' }));
    h.frame(eventFrame(5, { kind: 'note' }));
    expect(h.snap.threads[0]).toMatchObject({ unreadCount: 1, lastSeq: 5, lastEventPreview: 'm5', lastEventAuthorKind: 'agent' });
    expect(sent(h.feed({ type: 'read', upToSeq: 5 }))).toMatchObject([{ type: 'read', threadId: T1, upToSeq: 5 }]);
    expect(h.snap.threads[0]?.unreadCount).toBe(0);
  });

  it('forgets the oldest of 33 pending reads, so a late refusal of it counts', () => {
    const h = new Harness().live([thread(T1, 1, { unreadCount: 1 })], 1);
    const ids = Array.from({ length: 33 }, () => (sent(h.feed({ type: 'read', upToSeq: 1 }))[0] as { clientMsgId: string }).clientMsgId);
    h.frame(frame({ type: 'error', code: 'not_your_thread', clientMsgId: ids[1] }));
    expect(h.snap.lastError).toBeNull();
    h.frame(frame({ type: 'error', code: 'not_your_thread', clientMsgId: ids[0] }));
    expect(h.snap.lastError).toBe('not_your_thread');
  });

  it('drops a purged thread with its rows and ignores later refusals about it', () => {
    const h = new Harness().live([thread(T1, 1), thread(T2, 1)], 1);
    h.enqueue('bye');
    const out = h.frame(frame({ type: 'event', ...eventRecord(2, { kind: 'thread_purged', authorKind: 'system' }), transient: true }));
    expect(kinds(out)).toContain('outbox.persist');
    expect(h.snap).toMatchObject({ selectedThreadId: null, events: [], outbox: [] });
    expect(h.snap.threads.map((t) => t.threadId)).toEqual([T2]);
    h.frame(frame({ type: 'error', code: 'not_your_thread', threadId: T1 }));
    expect(h.snap.lastError).toBeNull();
  });

  it('follows restrictions from events and refusals', () => {
    const h = new Harness().live([thread(T1, 1)], 1);
    const until = iso(h.now + 60000);
    const out = h.frame(
      eventFrame(2, { kind: 'account_restricted', authorKind: 'system', body: undefined, meta: { reason: 'flood', until } }),
    );
    expect(h.snap.restriction).toEqual({ reason: 'flood', until });
    expect(out.at(-1)).toEqual({ kind: 'wake', at: Math.min(h.now + 20000, h.now + 60000) });
    h.now += 60000;
    h.feed({ type: 'tick' });
    expect(h.snap.restriction).toBeNull();
    h.frame(eventFrame(3, { kind: 'account_unrestricted', authorKind: 'system', body: undefined }));
    h.frame(frame({ type: 'error', code: 'account_blocked' }));
    expect(h.snap.restriction).toEqual({ reason: 'manual', until: null });
  });

  it('notes the operator typing for typingTtlMs and presence of an online agent', () => {
    const h = new Harness().live([thread(T1, 1)], 1);
    h.frame(frame({ type: 'typing', threadId: T1, actorKind: 'agent', state: 'start', expiresAt: iso(h.now) }));
    expect(h.snap.agentTyping).toBe(true);
    h.now += 4000;
    h.feed({ type: 'tick' });
    expect(h.snap.agentTyping).toBe(false);
    h.frame(frame({ type: 'presence', threadId: T1, participants: [{ actorKind: 'agent', state: 'online' }] }));
    expect(h.snap.agentOnline).toBe(true);
  });

  it('announces typing no more often than the gate allows and stops when the message goes', () => {
    const h = new Harness().live([thread(T1, 1)], 1);
    expect(sent(h.feed({ type: 'typed', composing: true, preview: 'he' }))).toEqual([{ type: 'typing', threadId: T1, state: 'start' }]);
    h.now += 399;
    expect(sent(h.feed({ type: 'typed', composing: true }))).toEqual([]);
    const out = sent(h.enqueue('hello'));
    expect(out.map((f) => f.type)).toEqual(['typing', 'send']);
    expect(out[0]).toMatchObject({ state: 'stop' });
  });

  it('announces the view once declared, and again on a change', () => {
    const h = new Harness().live([thread(T1, 0), thread(T2, 0)]);
    expect(sent(h.feed({ type: 'viewing', viewing: true }))).toEqual([{ type: 'view', threadId: T1 }]);
    expect(sent(h.feed({ type: 'viewing', viewing: true }))).toEqual([]);
    expect(sent(h.feed({ type: 'thread.select', threadId: T2 }))).toContainEqual({ type: 'view', threadId: T2 });
    expect(sent(h.feed({ type: 'viewing', viewing: false }))).toEqual([{ type: 'view', threadId: null }]);
  });

  it('chooses the newest open thread on ready', () => {
    const h = new Harness().live([
      thread(T1, 0, { updatedAt: iso(START + 5), status: 'closed' }),
      thread(T2, 0, { updatedAt: iso(START + 1) }),
    ]);
    expect(h.snap.selectedThreadId).toBe(T2);
  });
});

describe('SupportSession history', () => {
  it('pages back from the oldest event held', () => {
    const h = new Harness().live([thread(T1, 60)]);
    h.loaded(
      Array.from({ length: 50 }, (_, i) => eventRecord(i + 11)),
      true,
    );
    expect(h.snap.hasMoreHistory).toBe(true);
    expect(h.feed({ type: 'history.older' })).toContainEqual({ kind: 'history.load', threadId: T1, beforeSeq: 11, limit: 50 });
    expect(h.feed({ type: 'history.older' }).filter((o) => o.kind === 'history.load')).toEqual([]);
    h.loaded(
      Array.from({ length: 10 }, (_, i) => eventRecord(i + 1)),
      false,
    );
    expect(h.snap.events).toHaveLength(60);
    expect(h.snap.hasMoreHistory).toBe(false);
  });

  it('takes from a page only the events of the thread it asked for', () => {
    const h = new Harness().live([thread(T1, 3), thread(T2, 9)]);
    h.loaded([eventRecord(1), eventRecord(2, { threadId: T2, body: 'not yours' }), eventRecord(9, { threadId: T2 }), eventRecord(3)]);
    expect(h.snap.events.map((e) => [e.threadId, e.seq])).toEqual([
      [T1, 1],
      [T1, 3],
    ]);
    // The other thread's numbers neither fill this one's feed nor open a gap in it.
    const out = h.frame(eventFrame(4));
    expect(sent(out).filter((f) => f.type === 'resume')).toEqual([]);
    expect(h.snap.events.map((e) => e.seq)).toEqual([1, 3, 4]);
  });

  it('retries a failed newest page with backoff on tick', () => {
    const h = new Harness().live([thread(T1, 3)]);
    h.feed({ type: 'history.failed', code: null });
    expect(h.snap).toMatchObject({ connection: 'live', lastError: 'support_unavailable' });
    h.now += 499;
    expect(h.feed({ type: 'tick' }).filter((o) => o.kind === 'history.load')).toEqual([]);
    h.now += 1;
    expect(h.feed({ type: 'tick' })).toContainEqual({ kind: 'history.load', threadId: T1, beforeSeq: null, limit: 50 });
    h.feed({ type: 'history.failed', code: 'upstream_timeout' });
    expect(h.feed({ type: 'tick' }).at(-1)).toEqual({ kind: 'wake', at: h.now + 1000 });
    h.loaded([eventRecord(1), eventRecord(2), eventRecord(3)]);
    expect(h.snap.lastError).toBeNull();
  });

  it('ignores a not_your_thread history failure with nothing selected', () => {
    const h = new Harness().live([]);
    h.feed({ type: 'history.failed', code: 'not_your_thread' });
    expect(h.snap.lastError).toBeNull();
  });

  it('publishes the same members while nothing changes', () => {
    const h = new Harness().live([thread(T1, 1)], 1);
    const before = h.snap;
    h.feed({ type: 'tick' });
    const after = h.snap;
    expect(after.threads).toBe(before.threads);
    expect(after.events).toBe(before.events);
    expect(after.outbox).toBe(before.outbox);
  });
});
