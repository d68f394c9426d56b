// The support service as the client sees it: accounts with their threads and events, the chat frames of
// "ortavo.support.v1", the engine's four operations (tickets, history, upload targets, download links) and
// the knobs tests turn to make it misbehave. It holds everything in memory for the life of the process.
import { createHash, randomBytes, randomUUID } from 'node:crypto';

export const PROTOCOL = 'ortavo.support.v1';
const MAX_ATTACHMENT_BYTES = 10485760;
const ALLOWED_TYPES = new Set([
  'application/octet-stream',
  'application/pdf',
  'application/vnd.rar',
  'application/x-7z-compressed',
  'application/zip',
  'audio/mpeg',
  'audio/ogg',
  'image/heic',
  'image/heif',
  'image/jpeg',
  'image/png',
  'image/webp',
  'text/plain',
  'video/mp4',
  'video/webm',
]);
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export const LIMITS = Object.freeze({
  maxBodyChars: 4000,
  maxSubjectChars: 120,
  maxAttachmentsPerMessage: 4,
  maxAttachmentBytes: MAX_ATTACHMENT_BYTES,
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

const AGENT = { id: '5a9e4c1d-7b3f-4e2a-9c8d-1f0e2d3c4b5a', name: 'Anna' };
const AGENT_REPLIES = {
  en: 'Thank you for writing. I am looking into it and will answer here shortly.',
  ru: 'Спасибо, что написали. Я уже разбираюсь и скоро отвечу здесь.',
};

const iso = (ms = Date.now()) => new Date(ms).toISOString();
const token = () => randomBytes(18).toString('base64url');

export class SupportService {
  constructor({ origin, agentDelayMs = 900, log = () => {} }) {
    this.origin = origin; // "https://localhost:<port>", for the addresses handed out
    this.agentDelayMs = agentDelayMs;
    // Uploads are read no faster than this many bytes a second (0: as fast as they come).
    this.uploadBytesPerS = 0;
    this.log = log;
    this.accounts = new Map(); // account label -> account
    this.tickets = new Map(); // ticket -> { label, expiresAt }
    this.uploads = new Map(); // attachmentId -> { label, signature, contentType, sizeBytes, fileName, bytes }
    this.links = new Map(); // signature -> attachmentId
    this.sockets = new Set();
    this.withholdPongs = false;
    this.withholdReady = false;
    this.ticketRefusal = null;
    // The next upload or socket handshake answered with a redirect to this address instead (null: none).
    this.redirects = { upload: null, socket: null };
    this.timers = new Set();
  }

  account(label) {
    let account = this.accounts.get(label);
    if (!account) {
      const accountId = 'oidc_' + createHash('sha256').update(label).digest('hex').slice(0, 48);
      account = { label, accountId, threads: new Map(), restriction: null, sendTimes: [] };
      this.accounts.set(label, account);
    }
    return account;
  }

  later(ms, work) {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      work();
    }, ms);
    this.timers.add(timer);
  }

  close() {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }

  // ---- the engine's operations ----

  engineOperation(op, label, params = {}) {
    if (typeof label !== 'string' || label === '') return { error: 'unauthorized' };
    switch (op) {
      case 'support.ticket':
        return this.mintTicket(label);
      case 'support.history':
        return this.history(label, params);
      case 'support.attachmentIntent':
        return this.intent(label, params);
      case 'support.attachmentLink':
        return this.link(label, params);
      default:
        return { error: 'unknown_op' };
    }
  }

  mintTicket(label) {
    if (this.ticketRefusal !== null) return { ticket: null, refused: this.ticketRefusal };
    const ticket = token();
    const expiresAt = Date.now() + 60000;
    this.tickets.set(ticket, { label, expiresAt });
    return { ticket: { url: `${this.origin.replace(/^https:/, 'wss:')}/support-ws?ticket=${ticket}`, expiresAt: iso(expiresAt) } };
  }

  /** The ticket's account when it is known, unused and unexpired; a ticket is good for one socket. */
  redeemTicket(ticket) {
    const entry = this.tickets.get(ticket);
    if (!entry) return null;
    this.tickets.delete(ticket);
    return entry.expiresAt > Date.now() ? entry.label : null;
  }

  history(label, { threadId, limit, beforeSeq }) {
    const thread = this.account(label).threads.get(threadId);
    if (!thread) return { page: null, refused: 'not_your_thread' };
    const size = Math.max(1, Math.min(Number(limit) || LIMITS.historyPageMax, 200));
    const older = thread.events.filter((event) => beforeSeq === undefined || event.seq < beforeSeq);
    const events = older.slice(-size);
    const page = { events, hasMore: older.length > events.length };
    if (events.length > 0) page.oldestSeq = Math.max(1, events[0].seq);
    return { page };
  }

  intent(label, { threadId, fileName, contentType, sizeBytes }) {
    const account = this.account(label);
    if (!account.threads.has(threadId)) return { intent: null, refused: 'not_your_thread' };
    if (!ALLOWED_TYPES.has(contentType)) return { intent: null, refused: 'attachment_rejected' };
    if (!Number.isInteger(sizeBytes) || sizeBytes < 1 || sizeBytes > MAX_ATTACHMENT_BYTES) {
      return { intent: null, refused: 'attachment_too_large' };
    }
    const attachmentId = randomUUID();
    const signature = token();
    this.uploads.set(attachmentId, {
      label,
      signature,
      contentType,
      sizeBytes,
      fileName: typeof fileName === 'string' ? fileName.slice(0, 120) : null,
      bytes: null,
    });
    return {
      intent: {
        attachmentId,
        upload: {
          url: `${this.origin}/support-blob/upload/${attachmentId}?sig=${signature}`,
          method: 'PUT',
          headers: { 'content-type': contentType },
          expiresAt: iso(Date.now() + 600000),
        },
      },
    };
  }

  link(label, { threadId, attachmentId }) {
    const thread = this.account(label).threads.get(threadId);
    const upload = this.uploads.get(attachmentId);
    const inThread = thread?.events.some((event) => event.attachments?.some((a) => a.attachmentId === attachmentId));
    if (!upload || upload.bytes === null || !inThread) return { link: null, refused: 'attachment_not_found' };
    const signature = token();
    this.links.set(signature, attachmentId);
    return {
      link: {
        url: `${this.origin}/support-blob/file/${attachmentId}?sig=${signature}`,
        expiresAt: iso(Date.now() + 300000),
        contentType: upload.contentType,
        sizeBytes: upload.sizeBytes,
      },
    };
  }

  // ---- blobs ----

  /** Stores an upload; answers the HTTP status. */
  receiveUpload(attachmentId, signature, contentType, bytes) {
    const upload = this.uploads.get(attachmentId);
    if (!upload || upload.signature !== signature || upload.bytes !== null) return 403;
    if (contentType !== upload.contentType) return 415;
    if (bytes.length !== upload.sizeBytes) return 400;
    upload.bytes = bytes;
    return 201;
  }

  download(attachmentId, signature) {
    if (this.links.get(signature) !== attachmentId) return null;
    const upload = this.uploads.get(attachmentId);
    return upload?.bytes ? upload : null;
  }

  // ---- sockets ----

  attach(socket, label) {
    const peer = { socket, label, hello: false, view: null, subscribed: new Set(), sessionId: randomUUID() };
    this.sockets.add(peer);
    socket.on('message', (data, isBinary) => this.onMessage(peer, data, isBinary));
    socket.on('close', () => this.sockets.delete(peer));
    socket.on('error', () => {});
    return peer;
  }

  send(peer, frame) {
    if (peer.socket.readyState === 1) peer.socket.send(JSON.stringify(frame));
  }

  refuse(peer, code, extra = {}) {
    this.send(peer, { type: 'error', code, ...extra });
  }

  onMessage(peer, data, isBinary) {
    if (isBinary) return this.refuse(peer, 'invalid_argument', { message: 'text frames only' });
    let frame;
    try {
      frame = JSON.parse(String(data));
    } catch {
      return this.refuse(peer, 'invalid_argument', { message: 'not JSON' });
    }
    if (typeof frame !== 'object' || frame === null || typeof frame.type !== 'string') {
      return this.refuse(peer, 'invalid_argument');
    }
    this.log(`frame ${frame.type}`);
    if (!peer.hello) {
      if (frame.type !== 'hello') return this.refuse(peer, 'hello_required');
      if (this.withholdReady) return undefined;
      return this.hello(peer, frame);
    }
    switch (frame.type) {
      case 'view':
        return this.view(peer, frame.threadId ?? null);
      case 'resume':
        return this.resume(peer, frame);
      case 'thread.create':
        return this.createThread(peer, frame);
      case 'send':
        return this.sendMessage(peer, frame);
      case 'read':
        return this.read(peer, frame);
      case 'typing':
        return undefined;
      case 'command':
        return this.send(peer, { type: 'ack', op: 'command', clientMsgId: frame.clientMsgId });
      case 'ping':
        if (this.withholdPongs) return undefined;
        return this.send(peer, { type: 'pong', serverTime: iso(), ...(frame.nonce !== undefined ? { nonce: frame.nonce } : {}) });
      default:
        return this.refuse(peer, 'invalid_argument', { message: `unknown frame ${frame.type}`.slice(0, 200) });
    }
  }

  summaries(account) {
    return [...account.threads.values()].map((thread) => this.summary(thread));
  }

  summary(thread) {
    const last = thread.events.at(-1);
    const preview = [...thread.events].reverse().find((event) => event.body)?.body;
    return {
      threadId: thread.threadId,
      accountId: thread.accountId,
      status: thread.status,
      ...(thread.subject ? { subject: thread.subject } : {}),
      lastSeq: last?.seq ?? 0,
      ...(last ? { lastEventKind: last.kind, lastEventAuthorKind: last.authorKind, lastEventAt: last.createdAt } : {}),
      ...(preview ? { lastEventPreview: [...preview].slice(0, 160).join('').slice(0, 160) } : {}),
      unreadCount: thread.unreadCount,
      createdAt: thread.createdAt,
      updatedAt: last?.createdAt ?? thread.createdAt,
      ...(thread.closedAt ? { closedAt: thread.closedAt } : {}),
    };
  }

  hello(peer, frame) {
    if (typeof frame.client !== 'object' || frame.client === null || typeof frame.client.platform !== 'string') {
      return this.refuse(peer, 'invalid_argument', { fatal: true, closeCode: 4400 });
    }
    peer.hello = true;
    peer.locale = typeof frame.locale === 'string' ? frame.locale : 'en';
    const account = this.account(peer.label);
    if (frame.view && (frame.view.threadId === null || account.threads.has(frame.view.threadId))) peer.view = frame.view.threadId;
    this.send(peer, {
      type: 'ready',
      protocol: PROTOCOL,
      sessionId: peer.sessionId,
      serverTime: iso(),
      accountId: account.accountId,
      actor: { kind: 'user' },
      threads: this.summaries(account),
      limits: LIMITS,
      commandsVersion: 1,
      resumed: false,
      ...(account.restriction ? { restriction: account.restriction } : {}),
    });
    for (const { threadId, sinceSeq } of Array.isArray(frame.subscribe) ? frame.subscribe : []) {
      const thread = account.threads.get(threadId);
      if (!thread) {
        this.refuse(peer, 'not_your_thread', { threadId });
        continue;
      }
      peer.subscribed.add(threadId);
      this.replay(peer, thread, sinceSeq);
    }
  }

  replay(peer, thread, sinceSeq) {
    for (const event of thread.events.filter((e) => e.seq > sinceSeq).slice(0, LIMITS.resumeMaxEvents)) {
      this.send(peer, { type: 'event', ...event, catchup: true });
    }
  }

  view(peer, threadId) {
    const account = this.account(peer.label);
    peer.view = threadId !== null && account.threads.has(threadId) ? threadId : null;
    if (peer.view !== null) {
      this.send(peer, {
        type: 'presence',
        threadId: peer.view,
        participants: [{ actorKind: 'agent', actorId: AGENT.id, displayName: AGENT.name, state: 'online', lastSeenAt: iso() }],
      });
    }
  }

  ownThread(peer, frame) {
    const thread = this.account(peer.label).threads.get(frame.threadId);
    if (!thread) this.refuse(peer, 'not_your_thread', { clientMsgId: frame.clientMsgId, threadId: frame.threadId });
    return thread;
  }

  resume(peer, frame) {
    const thread = this.ownThread(peer, frame);
    if (!thread) return;
    peer.subscribed.add(thread.threadId);
    this.replay(peer, thread, Number(frame.sinceSeq) || 0);
    this.send(peer, {
      type: 'ack',
      op: 'resume',
      clientMsgId: frame.clientMsgId,
      threadId: thread.threadId,
      seq: thread.events.at(-1)?.seq ?? 0,
      live: true,
    });
  }

  /** The refusal for a message of this account, or null when it may be written. */
  gate(peer, frame) {
    const account = this.account(peer.label);
    const restriction = account.restriction;
    if (restriction && (restriction.until === undefined || Date.parse(restriction.until) > Date.now())) {
      return { code: 'account_blocked', restriction };
    }
    const now = Date.now();
    account.sendTimes = account.sendTimes.filter((at) => now - at < 10000);
    if (account.sendTimes.length >= LIMITS.sendPer10s) {
      return { code: 'rate_limited', retryAfterMs: 10000 - (now - account.sendTimes[0]) };
    }
    const ids = frame.attachmentIds ?? [];
    if (!Array.isArray(ids) || ids.length > LIMITS.maxAttachmentsPerMessage) return { code: 'attachment_rejected' };
    for (const id of ids) {
      const upload = this.uploads.get(id);
      if (!upload || upload.label !== peer.label || upload.bytes === null) return { code: 'attachment_not_uploaded' };
    }
    const body = typeof frame.body === 'string' ? frame.body : '';
    if (body === '' && ids.length === 0) return { code: 'body_empty' };
    if ([...body].length > LIMITS.maxBodyChars) return { code: 'body_too_long' };
    account.sendTimes.push(now);
    return null;
  }

  attachmentsOf(ids = []) {
    return ids.map((id) => {
      const upload = this.uploads.get(id);
      return {
        attachmentId: id,
        kind: 'original',
        contentType: upload.contentType,
        sizeBytes: upload.sizeBytes,
        ...(upload.fileName ? { filename: upload.fileName } : {}),
      };
    });
  }

  createThread(peer, frame) {
    const account = this.account(peer.label);
    if (!UUID.test(frame.clientMsgId ?? '')) return this.refuse(peer, 'invalid_argument');
    const existing = [...account.threads.values()].find((t) => t.createdBy === frame.clientMsgId);
    if (existing) {
      peer.subscribed.add(existing.threadId);
      return this.send(peer, {
        type: 'ack',
        op: 'thread.create',
        clientMsgId: frame.clientMsgId,
        threadId: existing.threadId,
        seq: 1,
        createdAt: existing.createdAt,
        live: true,
        duplicate: true,
      });
    }
    const open = [...account.threads.values()].filter((t) => t.status !== 'closed').length;
    if (open >= LIMITS.maxOpenThreads) return this.refuse(peer, 'thread_limit_reached', { clientMsgId: frame.clientMsgId });
    const refusal = this.gate(peer, frame);
    if (refusal) return this.refuse(peer, refusal.code, { clientMsgId: frame.clientMsgId, ...refusal, code: refusal.code });
    const createdAt = iso();
    const thread = {
      threadId: randomUUID(),
      accountId: account.accountId,
      status: 'open',
      subject: frame.subject ?? null,
      createdAt,
      closedAt: null,
      unreadCount: 0,
      events: [],
      createdBy: frame.clientMsgId,
      locale: frame.locale ?? peer.locale,
    };
    account.threads.set(thread.threadId, thread);
    peer.subscribed.add(thread.threadId);
    // The acknowledgement goes before the thread's first event, so the client knows the thread it lands in.
    this.send(peer, {
      type: 'ack',
      op: 'thread.create',
      clientMsgId: frame.clientMsgId,
      threadId: thread.threadId,
      seq: 1,
      createdAt,
      live: true,
    });
    this.append(account, thread, {
      kind: 'message',
      authorKind: 'user',
      authorId: account.accountId,
      body: frame.body,
      attachments: this.attachmentsOf(frame.attachmentIds),
      clientMsgId: frame.clientMsgId,
    });
    this.agentAnswers(account, thread);
  }

  sendMessage(peer, frame) {
    const account = this.account(peer.label);
    const thread = this.ownThread(peer, frame);
    if (!thread) return;
    const known = thread.events.find((event) => event.clientMsgId === frame.clientMsgId);
    if (known) {
      return this.send(peer, {
        type: 'ack',
        op: 'send',
        clientMsgId: frame.clientMsgId,
        threadId: thread.threadId,
        seq: known.seq,
        createdAt: known.createdAt,
        duplicate: true,
      });
    }
    if (thread.status === 'closed')
      return this.refuse(peer, 'thread_closed', { clientMsgId: frame.clientMsgId, threadId: thread.threadId });
    if (frame.replyToSeq !== undefined && !thread.events.some((e) => e.seq === frame.replyToSeq)) {
      return this.refuse(peer, 'reply_target_not_found', { clientMsgId: frame.clientMsgId, threadId: thread.threadId });
    }
    const refusal = this.gate(peer, frame);
    if (refusal) return this.refuse(peer, refusal.code, { clientMsgId: frame.clientMsgId, threadId: thread.threadId, ...refusal });
    const seq = (thread.events.at(-1)?.seq ?? 0) + 1;
    const createdAt = iso();
    this.send(peer, { type: 'ack', op: 'send', clientMsgId: frame.clientMsgId, threadId: thread.threadId, seq, createdAt });
    this.append(
      account,
      thread,
      {
        kind: 'message',
        authorKind: 'user',
        authorId: account.accountId,
        body: frame.body,
        attachments: this.attachmentsOf(frame.attachmentIds),
        clientMsgId: frame.clientMsgId,
        ...(frame.replyToSeq ? { replyToSeq: frame.replyToSeq } : {}),
      },
      createdAt,
    );
    peer.subscribed.add(thread.threadId);
    this.agentAnswers(account, thread);
  }

  read(peer, frame) {
    const thread = this.ownThread(peer, frame);
    if (!thread) return;
    if (frame.upToSeq >= (thread.events.at(-1)?.seq ?? 0)) thread.unreadCount = 0;
    this.send(peer, { type: 'ack', op: 'read', clientMsgId: frame.clientMsgId, threadId: thread.threadId });
  }

  /** Appends an event to the thread and sends it to every socket of the account that follows the thread. */
  append(account, thread, fields, createdAt = iso()) {
    const event = { threadId: thread.threadId, seq: (thread.events.at(-1)?.seq ?? 0) + 1, createdAt };
    for (const [key, value] of Object.entries(fields)) {
      if (value === undefined || value === null || value === '' || (Array.isArray(value) && value.length === 0)) continue;
      event[key] = value;
    }
    thread.events.push(event);
    const watched = [...this.sockets].some((peer) => peer.label === account.label && peer.view === thread.threadId);
    if (event.kind === 'message' && event.authorKind === 'agent' && !watched) thread.unreadCount += 1;
    // Every socket of the account hears it, so that unread counts move also for threads nobody has open.
    for (const peer of this.sockets) {
      if (peer.label === account.label && peer.hello) this.send(peer, { type: 'event', ...event, thread: this.summary(thread) });
    }
    return event;
  }

  agentAnswers(account, thread, body = null) {
    if (this.agentDelayMs < 0) return;
    const typing = (state) => {
      for (const peer of this.sockets) {
        if (peer.label !== account.label || !peer.subscribed.has(thread.threadId)) continue;
        this.send(peer, {
          type: 'typing',
          threadId: thread.threadId,
          actorKind: 'agent',
          actorId: AGENT.id,
          displayName: AGENT.name,
          state,
          expiresAt: iso(Date.now() + LIMITS.typingTtlMs),
        });
      }
    };
    this.later(this.agentDelayMs / 2, () => typing('start'));
    this.later(this.agentDelayMs, () => {
      typing('stop');
      if (thread.status === 'closed') return;
      const language = String(thread.locale ?? 'en').split('-')[0];
      this.agentSays(account, thread, body ?? AGENT_REPLIES[language] ?? AGENT_REPLIES.en);
    });
  }

  agentSays(account, thread, body) {
    return this.append(account, thread, { kind: 'message', authorKind: 'agent', authorId: AGENT.id, authorName: AGENT.name, body });
  }

  /** The address a redirect knob names for the next request of this kind, once. */
  takeRedirect(kind) {
    const location = this.redirects[kind];
    this.redirects[kind] = null;
    return location;
  }

  // ---- knobs for tests ----

  newestThread(label) {
    const threads = [...(this.accounts.get(label)?.threads.values() ?? [])];
    return threads.at(-1) ?? null;
  }

  control(op, params = {}) {
    switch (op) {
      case 'control.withholdPongs':
        this.withholdPongs = Boolean(params.on);
        return { ok: true };
      case 'control.withholdReady':
        this.withholdReady = Boolean(params.on);
        return { ok: true };
      case 'control.redirect':
        if (params.kind !== 'upload' && params.kind !== 'socket') return { error: 'bad_kind' };
        this.redirects[params.kind] = typeof params.location === 'string' ? params.location : null;
        return { ok: true };
      case 'control.refuseTickets':
        this.ticketRefusal = params.code ?? null;
        return { ok: true };
      case 'control.agentDelay':
        this.agentDelayMs = Number(params.ms);
        return { ok: true };
      case 'control.uploadRate':
        this.uploadBytesPerS = Math.max(0, Number(params.bytesPerS) || 0);
        return { ok: true };
      case 'control.agentSay': {
        const thread = this.newestThread(params.account);
        if (!thread) return { error: 'no_thread' };
        return { event: this.agentSays(this.account(params.account), thread, String(params.body ?? 'Hello from support')) };
      }
      case 'control.closeThread': {
        const thread = this.newestThread(params.account);
        if (!thread) return { error: 'no_thread' };
        thread.status = 'closed';
        thread.closedAt = iso();
        this.append(this.account(params.account), thread, { kind: 'status_changed', authorKind: 'agent', meta: { status: 'closed' } });
        return { ok: true };
      }
      case 'control.fatal':
        for (const peer of this.sockets) {
          this.send(peer, { type: 'error', code: params.code ?? 'session_revoked', fatal: true, closeCode: params.closeCode ?? 4001 });
          peer.socket.close(params.closeCode ?? 4001);
        }
        return { ok: true };
      case 'control.dropSockets':
        for (const peer of this.sockets) peer.socket.terminate();
        return { ok: true };
      case 'control.state':
        return {
          redirects: { ...this.redirects },
          sockets: [...this.sockets].map((peer) => ({ label: peer.label, view: peer.view, hello: peer.hello })),
          accounts: [...this.accounts.values()].map((account) => ({
            label: account.label,
            threads: [...account.threads.values()].map((thread) => ({ ...this.summary(thread), events: thread.events })),
          })),
        };
      default:
        return { error: 'unknown_op' };
    }
  }
}
