// @vitest-environment node
import { afterEach, beforeAll, afterAll, describe, expect, it, vi } from 'vitest';
// The stand-in lives with the tools; its harness brings the WebSocket package and the test certificate.
import { startStandIn } from '../../../../../tools/support-server/harness.mjs';
import { SupportClient, reconnectDelay, type SupportClientOptions, type SupportPorts, type SupportSocket } from './client';
import { createSupportPorts } from './ports';
import { newOutboxRow } from './outbox';
import type { SupportSnapshot } from './session';
import { openThreadRecord, readyRecord } from '../../test/support-frames';

type StandIn = Awaited<ReturnType<typeof startStandIn>>;

const ACCOUNT = 'demo@ortavo.test';
let ids = 0;
const newId = () => `7e57c11e-0000-4000-8000-${String(++ids).padStart(12, '0')}`;

async function until<T>(what: string, probe: () => T | null | undefined | false, limit = 5000): Promise<T> {
  const end = Date.now() + limit;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

/** A socket that does nothing by itself: the test opens, feeds and closes it. */
class FakeSocket implements SupportSocket {
  onopen: SupportSocket['onopen'] = null;
  onmessage: SupportSocket['onmessage'] = null;
  onclose: SupportSocket['onclose'] = null;
  onerror: SupportSocket['onerror'] = null;
  readonly sent: string[] = [];
  closedWith: number | null = null;
  constructor(
    readonly url: string,
    readonly protocol: string,
  ) {}
  send(text: string) {
    this.sent.push(text);
  }
  /** As a browser's: codes other than 1000 and 3000-4999 throw and leave the socket open. */
  close(code?: number) {
    if (code !== undefined && code !== 1000 && (code < 3000 || code > 4999)) throw new DOMException('bad code', 'InvalidAccessError');
    this.closedWith = code ?? 1000;
  }
  /** The server's side: the socket opens and says "ready" with one empty open thread. */
  ready() {
    this.onopen?.({});
    this.onmessage?.({
      data: JSON.stringify(
        readyRecord({
          sessionId: THREAD,
          serverTime: '2026-01-01T00:00:00Z',
          threads: [openThreadRecord(THREAD, 0, '2026-01-01T00:00:00Z')],
        }),
      ),
    });
  }
}

const THREAD = '9f8e7d6c-5b4a-4392-8180-a1b2c3d4e5f6';

function fakeClient(ports: Partial<SupportPorts> = {}, url = 'wss://localhost:1234/support-ws?ticket=secret-ticket', random = () => 0) {
  const sockets: FakeSocket[] = [];
  const trace: string[] = [];
  const client = new SupportClient({
    client: { platform: 'linux', appVersion: '1.0.0' },
    fingerprint: 'acct-1',
    locale: 'en',
    ports: {
      ticket: ports.ticket ?? { mint: async () => ({ url, expiresAt: '' }) },
      history: ports.history ?? { load: async () => ({ events: [], hasMore: false, oldestSeq: null }) },
    },
    socketFactory: (socketUrl, protocol) => {
      const socket = new FakeSocket(socketUrl, protocol);
      sockets.push(socket);
      return socket;
    },
    newId,
    random,
    trace: (line) => trace.push(line),
  });
  return { client, sockets, trace };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('SupportClient with a fake socket', () => {
  it('opens the socket with the subprotocol and gives up on one that does not open within 15 s', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const { client, sockets } = fakeClient();
    client.activate();
    await vi.advanceTimersByTimeAsync(0);
    expect(sockets).toHaveLength(1);
    expect(sockets[0]?.protocol).toBe('ortavo.support.v1');
    await vi.advanceTimersByTimeAsync(14999);
    expect(sockets[0]?.closedWith).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets[0]?.closedWith).toBe(1000);
    expect(client.snapshot().connection).toBe('waiting');
    // The detached socket's late close is not a second failure.
    sockets[0]?.onclose?.({});
    expect(client.snapshot().connection).toBe('waiting');
    client.stop();
  });

  it.each([
    [1008, 1000],
    [2999, 1000],
    [1000, 1000],
    [4001, 4001],
  ])('closes the socket of a fatal error with close code %i with %i, which a browser takes', async (named, used) => {
    const { client, sockets } = fakeClient();
    client.activate();
    await until('the socket', () => sockets[0]);
    sockets[0]?.ready();
    sockets[0]?.onmessage?.({ data: JSON.stringify({ type: 'error', code: 'policy_violation', fatal: true, closeCode: named }) });
    expect(sockets[0]?.closedWith).toBe(used);
    expect(client.snapshot().lastError).toBe('policy_violation');
    client.stop();
  });

  it('gives up on a socket that opens but never says "ready", and asks for a new ticket', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    let mints = 0;
    const { client, sockets } = fakeClient({
      ticket: { mint: async () => ((mints += 1), { url: 'wss://localhost:1234/support-ws?ticket=t', expiresAt: '' }) },
    });
    client.activate();
    await vi.advanceTimersByTimeAsync(0);
    sockets[0]?.onopen?.({});
    expect(client.snapshot().connection).toBe('connecting');
    await vi.advanceTimersByTimeAsync(14999);
    expect(sockets[0]?.closedWith).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets[0]?.closedWith).toBe(1000);
    await vi.advanceTimersByTimeAsync(100);
    expect(mints).toBe(2);
    expect(sockets).toHaveLength(2);
    sockets[1]?.ready();
    expect(client.snapshot().connection).toBe('live');
    client.stop();
  });

  it('backs off from a server that accepts and drops at once, and starts afresh after a link that held', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const { client, sockets } = fakeClient({}, undefined, () => 0.5);
    client.activate();
    const dropped = new Set<FakeSocket>();
    const dropAll = async (ms: number) => {
      for (let left = ms; left > 0; left -= 10) {
        const socket = sockets.at(-1);
        if (socket !== undefined && !dropped.has(socket)) {
          dropped.add(socket);
          socket.ready();
          socket.onclose?.({});
        }
        await vi.advanceTimersByTimeAsync(10);
      }
    };
    // Half of 500, 1000, 2000, 4000 and 8000 ms: six sockets in ten seconds, not one every quarter second.
    await dropAll(10000);
    expect(sockets.length).toBeLessThanOrEqual(6);
    const before = sockets.length;
    await vi.advanceTimersByTimeAsync(20000);
    const held = sockets.at(-1);
    held?.ready();
    await vi.advanceTimersByTimeAsync(30000);
    held?.onclose?.({});
    await vi.advanceTimersByTimeAsync(250);
    expect(sockets.length).toBe(before + 2);
    client.stop();
  });

  it.each([
    ['another host', 'wss://support.evil.example/support-ws?ticket=t'],
    ['plain ws', 'ws://localhost:1234/support-ws?ticket=t'],
    ['user info', 'wss://user:pw@localhost:1234/support-ws?ticket=t'],
    ['a fragment', 'wss://localhost:1234/support-ws?ticket=t#x'],
    ['not an address', 'localhost/support-ws'],
  ])('never opens a ticket address on %s', async (_name, url) => {
    const { client, sockets } = fakeClient({}, url);
    client.activate();
    await until('the failure', () => client.snapshot().connection === 'waiting');
    expect(sockets).toEqual([]);
    client.stop();
  });

  it('traces kinds, codes and numbers, never the ticket address or a body', async () => {
    const { client, sockets, trace } = fakeClient();
    client.activate();
    await until('the socket', () => sockets[0]);
    sockets[0]?.onopen?.({});
    const thread = '9f8e7d6c-5b4a-4392-8180-a1b2c3d4e5f6';
    const ready = readyRecord({
      sessionId: thread,
      serverTime: '2026-01-01T00:00:00Z',
      threads: [openThreadRecord(thread, 0, '2026-01-01T00:00:00Z')],
    });
    sockets[0]?.onmessage?.({ data: JSON.stringify(ready) });
    client.enqueue(newOutboxRow({ clientMsgId: newId(), op: 'send', threadId: thread, body: 'my private words' }, Date.now()));
    sockets[0]?.onmessage?.({
      data: JSON.stringify({
        type: 'event',
        threadId: thread,
        seq: 1,
        kind: 'message',
        authorKind: 'agent',
        body: 'agent secret words',
        createdAt: '2026-01-01T00:00:01Z',
      }),
    });
    sockets[0]?.onmessage?.({ data: '{"type":"event"}' });
    const all = trace.join('\n');
    expect(all).toContain('frame:event kind=message seq=1 …e5f6');
    expect(all).toContain('send:send');
    expect(all).toMatch(/frame dropped: protocol_mismatch/);
    for (const secret of ['secret-ticket', 'wss://', 'my private words', 'agent secret words', thread]) {
      expect(all).not.toContain(secret);
    }
    expect(trace.every((line) => line.startsWith('[support]'))).toBe(true);
    client.stop();
  });

  it('opens only the newest ticket: one asked for the previous account is never used for the next', async () => {
    const answers: ((ticket: { url: string; expiresAt: string }) => void)[] = [];
    const { client, sockets } = fakeClient({ ticket: { mint: () => new Promise((resolve) => answers.push(resolve)) } });
    client.activate();
    client.setIdentity('acct-2');
    expect(answers).toHaveLength(2);
    answers[0]?.({ url: 'wss://localhost:1234/support-ws?ticket=first-account', expiresAt: '' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(sockets).toEqual([]);
    answers[1]?.({ url: 'wss://localhost:1234/support-ws?ticket=second-account', expiresAt: '' });
    await until('the socket', () => sockets[0]);
    expect(sockets.map((socket) => socket.url)).toEqual(['wss://localhost:1234/support-ws?ticket=second-account']);
    client.stop();
  });

  it('asks for no more tickets once an engine without support turned it off', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    let mints = 0;
    let client: SupportClient | null = null;
    const ports = createSupportPorts(
      async (op) => {
        if (op === 'support.ticket') mints += 1;
        throw Object.assign(new Error('unknown operation'), { code: 'E_UNKNOWN_OP' });
      },
      // As the store does: "support.unavailable" deactivates the client at once.
      () => client?.deactivate(),
    );
    ({ client } = fakeClient({ ticket: ports.ticket }));
    client.activate();
    await vi.advanceTimersByTimeAsync(120000);
    expect(mints).toBe(1);
    expect(client.snapshot().connection).toBe('suspended');
    client.stop();
  });

  it('drops a history page for a thread deselected while it loaded', async () => {
    let answer: (page: { events: never[]; hasMore: boolean; oldestSeq: null }) => void = () => {};
    const { client, sockets } = fakeClient({ history: { load: () => new Promise((resolve) => (answer = resolve)) } });
    const thread = '9f8e7d6c-5b4a-4392-8180-a1b2c3d4e5f6';
    client.activate();
    await until('the socket', () => sockets[0]);
    sockets[0]?.onopen?.({});
    sockets[0]?.onmessage?.({
      data: JSON.stringify(
        readyRecord({
          sessionId: thread,
          serverTime: '2026-01-01T00:00:00Z',
          threads: [openThreadRecord(thread, 4, '2026-01-01T00:00:00Z')],
        }),
      ),
    });
    expect(client.snapshot().isLoadingHistory).toBe(true);
    client.selectThread(null);
    const before = client.snapshot();
    answer({ events: [], hasMore: true, oldestSeq: null });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(client.snapshot().hasMoreHistory).toBe(before.hasMoreHistory);
    client.stop();
  });

  it('publishes once for snapshots whose members are the same', async () => {
    const { client } = fakeClient();
    const seen: SupportSnapshot[] = [];
    client.subscribe((snapshot) => seen.push(snapshot));
    client.dismissFailure();
    client.dismissFailure();
    expect(seen).toEqual([]);
    client.activate();
    expect(seen.map((s) => s.connection)).toEqual(['connecting']);
    client.stop();
  });

  it('waits at least 100 ms and less than 30 s between attempts', () => {
    expect(reconnectDelay(0, 0)).toBe(100);
    expect(reconnectDelay(3, 0.5)).toBe(2000);
    expect(reconnectDelay(40, 0.99)).toBe(29700);
    expect(reconnectDelay(40, 0.999999)).toBeLessThanOrEqual(30000);
    expect(reconnectDelay(-2, 1)).toBe(500);
  });
});

describe('SupportClient against the support stand-in', () => {
  let standIn: StandIn;
  const clients: SupportClient[] = [];

  beforeAll(async () => {
    standIn = await startStandIn({ agentDelayMs: 30 });
  });
  afterAll(async () => {
    for (const client of clients) client.stop();
    await standIn.stop();
  });

  function realClient(account = ACCOUNT, deadlines: Pick<SupportClientOptions, 'openTimeoutMs' | 'deadlines'> = {}) {
    let unavailable = 0;
    let tickets = 0;
    const ports = createSupportPorts(
      async (op, params) => {
        if (op === 'support.ticket') tickets += 1;
        const answer = await standIn.engine(op, account, params ?? {});
        if (answer.error) throw Object.assign(new Error(answer.error), { code: answer.error });
        return answer;
      },
      () => (unavailable += 1),
    );
    const client = new SupportClient({
      client: { platform: 'linux', appVersion: '1.0.0' },
      fingerprint: account,
      locale: 'en',
      ports,
      socketFactory: standIn.socketFactory as never,
      trace: () => {},
      ...deadlines,
    });
    clients.push(client);
    return { client, unavailable: () => unavailable, tickets: () => tickets };
  }

  it('opens a ticket, sees the agent answer, and carries on in the same thread after the link drops', async () => {
    const { client } = realClient('first@ortavo.test');
    client.activate();
    await until('live', () => client.snapshot().connection === 'live');
    client.enqueue(
      newOutboxRow({ clientMsgId: crypto.randomUUID(), op: 'thread.create', body: 'My VPN drops', subject: 'VPN' }, Date.now()),
    );
    const threadId = await until('the new thread', () => client.snapshot().selectedThreadId);
    await until('the answer', () => client.snapshot().events.some((e) => e.authorKind === 'agent'));
    expect(client.snapshot().events.map((e) => [e.seq, e.authorKind])).toEqual([
      [1, 'user'],
      [2, 'agent'],
    ]);
    expect(client.snapshot().outbox[0]).toMatchObject({ status: 'delivered', seq: 1, threadId });

    await standIn.control('dropSockets');
    await until('the drop', () => client.snapshot().connection !== 'live');
    await until('live again', () => client.snapshot().connection === 'live');
    await standIn.control('agentSay', { account: 'first@ortavo.test', body: 'Still there?' });
    await until('the follow-up', () => client.snapshot().events.some((e) => e.body === 'Still there?'));
    expect(client.snapshot().events.map((e) => e.seq)).toEqual([1, 2, 3]);
  });

  it('counts agent messages as unread while the user looks elsewhere, and clears them on read', async () => {
    const { client } = realClient('second@ortavo.test');
    client.setViewing(false);
    client.activate();
    await until('live', () => client.snapshot().connection === 'live');
    client.enqueue(newOutboxRow({ clientMsgId: crypto.randomUUID(), op: 'thread.create', body: 'Payment question' }, Date.now()));
    await until('the unread answer', () => client.snapshot().threads[0]?.unreadCount === 1);
    client.markRead(client.snapshot().events.at(-1)?.seq ?? 0);
    expect(client.snapshot().threads[0]?.unreadCount).toBe(0);
  });

  it('reconnects after a fatal error, keeping its code', async () => {
    const { client } = realClient('third@ortavo.test');
    client.activate();
    await until('live', () => client.snapshot().connection === 'live');
    await standIn.control('fatal', { code: 'session_revoked', closeCode: 4001 });
    await until('the error', () => client.snapshot().lastError === 'session_revoked');
    await until('live again', () => client.snapshot().connection === 'live');
  });

  it('leaves a server that takes the hello and never answers it, and goes live once it does', async () => {
    await standIn.control('withholdReady', { on: true });
    try {
      const { client, tickets } = realClient('sixth@ortavo.test', { deadlines: { readyMs: 1000 } });
      client.activate();
      await until('a second ticket', () => tickets() >= 2);
      expect(client.snapshot().connection).not.toBe('live');
      await standIn.control('withholdReady', { on: false });
      await until('live', () => client.snapshot().connection === 'live', 10000);
    } finally {
      await standIn.control('withholdReady', { on: false });
    }
  });

  it.each([
    ['support_not_configured', 'unavailable'],
    ['unauthorized', 'signed_out'],
    ['', 'waiting'],
  ])('turns a ticket refused %j into %s', async (code, stage) => {
    await standIn.control('refuseTickets', { code });
    try {
      const { client } = realClient('fourth@ortavo.test');
      client.activate();
      await until(stage, () => client.snapshot().connection === stage);
      expect(client.snapshot().lastError).toBe(code === '' ? 'upstream_unreachable' : code);
      client.stop();
    } finally {
      await standIn.control('refuseTickets', { code: null });
    }
  });

  it('closes a link whose pongs are withheld and comes back once they flow', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'], shouldAdvanceTime: true });
    const { client } = realClient('fifth@ortavo.test');
    client.activate();
    await until('live', () => client.snapshot().connection === 'live');
    await standIn.control('withholdPongs', { on: true });
    try {
      await vi.advanceTimersByTimeAsync(20000);
      await vi.advanceTimersByTimeAsync(60000);
      expect(client.snapshot().connection).not.toBe('live');
      await standIn.control('withholdPongs', { on: false });
      await vi.advanceTimersByTimeAsync(1000);
      await until('live again', () => client.snapshot().connection === 'live');
    } finally {
      await standIn.control('withholdPongs', { on: false });
    }
  });
});
