import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  checkDownloadLink,
  checkUploadTarget,
  contentTypeOf,
  downloadBytes,
  pastedFileName,
  saveName,
  uploadBytes,
  xhrSend,
  type FeedAttachment,
  type UploadSend,
} from './attachments';
import { parseSupportHost } from './origin';

const host = parseSupportHost('support.ortavo.example', false);
const ID = '3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c';
const NOW = Date.parse('2026-03-14T09:30:15Z');
const png: FeedAttachment = { attachmentId: ID, contentType: 'image/png', sizeBytes: 8, fileName: 'shot.png' };
const link = (extra: Record<string, unknown> = {}) => ({
  url: `https://support.ortavo.example/support-blob/file/${ID}?sig=x`,
  expiresAt: '2026-03-14T09:35:00Z',
  contentType: 'image/png',
  sizeBytes: 8,
  ...extra,
});
const PNG_BYTES = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

describe('names and types', () => {
  it.each([
    ['notes.txt', 'application/octet-stream'],
    ['photo.JPG', 'image/jpeg'],
    ['archive.tar.7z', 'application/x-7z-compressed'],
    ['README', 'application/octet-stream'],
  ])('gives %s the type %s', (name, type) => expect(contentTypeOf(name)).toBe(type));

  it('names pasted screenshots by the time, the second and later with their position', () => {
    const at = new Date(2025, 2, 14, 9, 30, 15);
    expect(pastedFileName('image.png', 'image/png', at, 1)).toBe('screenshot-2025-03-14-093015.png');
    expect(pastedFileName('', 'image/png', at, 2)).toBe('screenshot-2025-03-14-093015-2.png');
    expect(pastedFileName('image.gif', 'image/gif', at, 1)).toBe('screenshot-2025-03-14-093015.gif');
    expect(pastedFileName('report.pdf', 'application/pdf', at, 1)).toBe('report.pdf');
  });

  it.each([
    ['report.pdf.exe', 'application/pdf', 'attachment-3f2a1b0c.pdf'],
    ['CON.txt', 'text/plain', 'attachment-3f2a1b0c.bin'],
    ['lpt¹', 'application/zip', 'attachment-3f2a1b0c.bin'],
    ['page.HTML', 'image/png', 'attachment-3f2a1b0c.png'],
    ['a<b>:c?.txt. . ', 'text/plain', 'a_b__c_.txt'],
    ['x'.repeat(120) + '.png', 'image/png', 'x'.repeat(100)],
    // The host refuses a name that ends in a blank or a full stop, or whose stem is a device name before blanks.
    ['x'.repeat(99) + ' y.png', 'image/png', 'x'.repeat(99)],
    ['x'.repeat(99) + '.png', 'image/png', 'x'.repeat(99)],
    ['con .txt', 'text/plain', 'attachment-3f2a1b0c.bin'],
    ['NUL\u3000', 'text/plain', 'attachment-3f2a1b0c.bin'],
    [null, 'image/webp', 'attachment-3f2a1b0c.webp'],
  ])('saves %j as %s', (name, type, expected) => expect(saveName(name, ID, type)).toBe(expected));
});

describe('upload targets', () => {
  const good = {
    url: `https://support.ortavo.example/support-blob/upload/${ID}?sig=s`,
    method: 'PUT',
    headers: { 'Content-Type': 'image/png' },
  };

  it('accepts an https target on the support host with allowed headers', () => {
    expect(checkUploadTarget(good, host)).toEqual(good);
  });

  it.each([
    ['another host', { ...good, url: 'https://evil.example/support-blob/upload/x' }],
    ['a look-alike host', { ...good, url: 'https://support.ortavo.example.evil.example/x' }],
    ['plain http', { ...good, url: 'http://support.ortavo.example/x' }],
    ['another port', { ...good, url: 'https://support.ortavo.example:8443/x' }],
    ['user info', { ...good, url: 'https://me@support.ortavo.example/x' }],
    ['a fragment', { ...good, url: 'https://support.ortavo.example/x#' }],
    ['a cookie header', { ...good, headers: { Cookie: 'a=b' } }],
    ['an authorization header', { ...good, headers: { authorization: 'Bearer t' } }],
    ['a header with a line break', { ...good, headers: { 'content-type': 'image/png\r\nX-A: b' } }],
    ['a GET', { ...good, method: 'GET' }],
    ['no target', null],
  ])('refuses %s', (_name, target) => {
    expect(checkUploadTarget(target, host)).toMatchObject({ code: 'attachment_rejected' });
  });

  it('sends the bytes once with the target type, and words the failures', async () => {
    const target = { url: good.url, method: 'PUT', headers: {} };
    const none = () => {};
    const send = vi.fn<UploadSend>(async () => 201);
    await uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, none, send);
    expect(send).toHaveBeenCalledTimes(1);
    expect(send.mock.calls[0]?.[0]).toMatchObject({
      url: good.url,
      method: 'PUT',
      headers: { 'content-type': 'image/png' },
      body: PNG_BYTES,
    });

    const refused = vi.fn<UploadSend>(async () => 403);
    await expect(uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, none, refused)).rejects.toMatchObject({
      code: 'blob_rejected',
      status: 403,
    });
    const never = vi.fn<UploadSend>(async () => 200);
    await expect(uploadBytes(target, PNG_BYTES, 'image/svg+xml', new AbortController().signal, none, never)).rejects.toMatchObject({
      code: 'attachment_rejected',
      status: 415,
    });
    await expect(
      uploadBytes(target, new Uint8Array(10485761), 'image/png', new AbortController().signal, none, never),
    ).rejects.toMatchObject({
      code: 'attachment_too_large',
    });
    const aborted = new AbortController();
    aborted.abort();
    await expect(uploadBytes(target, PNG_BYTES, 'image/png', aborted.signal, none, never)).rejects.toMatchObject({
      code: 'upload_aborted',
    });
    expect(never).not.toHaveBeenCalled();
    const offline = vi.fn<UploadSend>(async () => Promise.reject(new TypeError('offline')));
    await expect(uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, none, offline)).rejects.toMatchObject({
      code: 'blob_unreachable',
    });
  });

  it('fails an upload that sends nothing more and hears nothing for 15 s, and stops its request', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const target = { url: good.url, method: 'PUT', headers: {} };
      let stopped = false;
      let report: (sent: number) => void = () => {};
      // A server that takes some of the bytes and then falls silent, neither reading on nor answering.
      const silent: UploadSend = ({ signal, onSent }) =>
        new Promise((_resolve, reject) => {
          report = (sent) => onSent(sent, 400);
          signal.addEventListener('abort', () => ((stopped = true), reject(new Error('aborted'))));
        });
      const shares: number[] = [];
      const upload = uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, (share) => shares.push(share), silent);
      const failed = expect(upload).rejects.toMatchObject({ code: 'blob_unreachable' });
      await vi.advanceTimersByTimeAsync(10000);
      report(100);
      await vi.advanceTimersByTimeAsync(14999);
      expect(stopped).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await failed;
      expect(stopped).toBe(true);
      expect(shares).toEqual([0.25]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('reports the share sent while the total is known, never above 1, and 1 only once the answer says stored', async () => {
    const target = { url: good.url, method: 'PUT', headers: {} };
    const sending =
      (status: number): UploadSend =>
      async ({ onSent }) => {
        for (const [sent, total] of [
          [0, 0],
          [100, 400],
          [400, 400],
          [500, 400],
        ] as const) {
          onSent(sent, total);
        }
        return status;
      };
    const stored: number[] = [];
    await uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, (share) => stored.push(share), sending(201));
    expect(stored).toEqual([0.25, 1, 1, 1]);
    const refused: number[] = [];
    await expect(
      uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, (share) => refused.push(share), sending(500)),
    ).rejects.toMatchObject({ code: 'blob_rejected' });
    expect(refused).toEqual([0.25, 1, 1]);
  });
});

describe('the page request that carries an upload', () => {
  afterEach(() => vi.unstubAllGlobals());
  /** A stand-in for the page's request object that records what it was told and answers as a test says. */
  class FakeRequest {
    static last: FakeRequest | null = null;
    static answer: (request: FakeRequest) => void = () => {};
    opened: [string, string] | null = null;
    headers: Record<string, string> = {};
    withCredentials = true;
    body: unknown = null;
    status = 0;
    responseURL = '';
    aborted = false;
    upload: { onprogress: ((event: { lengthComputable: boolean; loaded: number; total: number }) => void) | null } = { onprogress: null };
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    ontimeout: (() => void) | null = null;
    onabort: (() => void) | null = null;
    constructor() {
      FakeRequest.last = this;
    }
    open(method: string, url: string) {
      this.opened = [method, url];
    }
    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }
    send(body: unknown) {
      this.body = body;
      FakeRequest.answer(this);
    }
    abort() {
      this.aborted = true;
      this.onabort?.();
    }
  }
  const url = 'https://support.ortavo.example/support-blob/upload/x?sig=s';
  const request = (signal: AbortSignal, onSent: (sent: number, total: number) => void = () => {}) =>
    xhrSend({ url, method: 'PUT', headers: { 'content-type': 'image/png' }, body: PNG_BYTES, signal, onSent });

  it('sends the body without credentials, passes on what went out, and answers with the status', async () => {
    vi.stubGlobal('XMLHttpRequest', FakeRequest);
    FakeRequest.answer = (fake) => {
      fake.upload.onprogress?.({ lengthComputable: false, loaded: 3, total: 0 });
      fake.upload.onprogress?.({ lengthComputable: true, loaded: 4, total: 8 });
      fake.status = 201;
      fake.responseURL = url;
      fake.onload?.();
    };
    const sent: [number, number][] = [];
    await expect(request(new AbortController().signal, (done, total) => sent.push([done, total]))).resolves.toBe(201);
    expect(FakeRequest.last).toMatchObject({
      opened: ['PUT', url],
      headers: { 'content-type': 'image/png' },
      withCredentials: false,
      body: PNG_BYTES,
    });
    expect(sent).toEqual([[4, 8]]);
  });

  it.each([
    [
      'a redirect elsewhere',
      (fake: FakeRequest) => ((fake.status = 200), (fake.responseURL = 'https://support.ortavo.example/other'), fake.onload?.()),
    ],
    ['a network failure', (fake: FakeRequest) => fake.onerror?.()],
  ])('fails on %s', async (_name, answer) => {
    vi.stubGlobal('XMLHttpRequest', FakeRequest);
    FakeRequest.answer = answer;
    await expect(request(new AbortController().signal)).rejects.toThrow();
  });

  it('stops the request when the upload is aborted', async () => {
    vi.stubGlobal('XMLHttpRequest', FakeRequest);
    FakeRequest.answer = () => {};
    const controller = new AbortController();
    const pending = request(controller.signal);
    controller.abort();
    await expect(pending).rejects.toThrow();
    expect(FakeRequest.last?.aborted).toBe(true);
  });
});

describe('downloads', () => {
  it.each([
    ['another host', link({ url: `https://files.example/support-blob/file/${ID}` })],
    ['%2E in its path', link({ url: `https://support.ortavo.example/support-blob/%2E%2E/secret` })],
    ['%2f in its path', link({ url: `https://support.ortavo.example/support-blob/a%2fb` })],
    ['a path outside /support-blob/', link({ url: 'https://support.ortavo.example/account' })],
    ['a fragment', link({ url: `https://support.ortavo.example/support-blob/file/${ID}#top` })],
    ['an expiry in the past', link({ expiresAt: '2026-03-14T09:30:14Z' })],
    ['another type than the feed says', link({ contentType: 'image/jpeg' })],
    ['another size than the feed says', link({ sizeBytes: 9 })],
  ])('refuses a link with %s before any request', (_name, value) => {
    expect(checkDownloadLink(value, png, NOW, host)).toMatchObject({ code: 'attachment_rejected' });
  });

  const answer = (body: Uint8Array, headers: Record<string, string> = { 'content-type': 'image/png' }) =>
    vi.fn(async (_url: string, _init: RequestInit) => new Response(body as BodyInit, { status: 200, headers }));

  it('returns the bytes that match the attachment', async () => {
    const checked = checkDownloadLink(link(), png, NOW, host);
    if ('code' in checked) throw checked;
    const fetcher = answer(PNG_BYTES);
    await expect(downloadBytes(checked, png, new AbortController().signal, fetcher)).resolves.toEqual(PNG_BYTES);
    expect(fetcher.mock.calls[0]?.[1]).toMatchObject({ credentials: 'omit', redirect: 'error', cache: 'no-store' });
  });

  it.each([
    ['a PNG that starts with other bytes', new Uint8Array(8).fill(7), { 'content-type': 'image/png' }],
    ['a body longer than the size', new Uint8Array([...PNG_BYTES, 0]), { 'content-type': 'image/png' }],
    ['a body shorter than the size', PNG_BYTES.slice(0, 7), { 'content-type': 'image/png' }],
    ['another content type', PNG_BYTES, { 'content-type': 'text/html' }],
    ['a wrong content length', PNG_BYTES, { 'content-type': 'image/png', 'content-length': '9' }],
  ])('refuses %s', async (_name, body, headers) => {
    const checked = checkDownloadLink(link(), png, NOW, host);
    if ('code' in checked) throw checked;
    await expect(downloadBytes(checked, png, new AbortController().signal, answer(body, headers))).rejects.toMatchObject({
      code: 'attachment_rejected',
    });
  });
});
