import { describe, expect, it, vi } from 'vitest';
import {
  checkDownloadLink,
  checkUploadTarget,
  contentTypeOf,
  downloadBytes,
  pastedFileName,
  saveName,
  uploadBytes,
  type FeedAttachment,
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
    const fetcher = vi.fn(async (_url: string, _init: RequestInit) => new Response(null, { status: 201 }));
    await uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, fetcher);
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(fetcher.mock.calls[0]?.[1]).toMatchObject({ method: 'PUT', credentials: 'omit', headers: { 'content-type': 'image/png' } });

    const refused = vi.fn(async () => new Response(null, { status: 403 }));
    await expect(uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, refused)).rejects.toMatchObject({
      code: 'blob_rejected',
      status: 403,
    });
    const never = vi.fn(async () => new Response(null));
    await expect(uploadBytes(target, PNG_BYTES, 'image/svg+xml', new AbortController().signal, never)).rejects.toMatchObject({
      code: 'attachment_rejected',
      status: 415,
    });
    await expect(uploadBytes(target, new Uint8Array(10485761), 'image/png', new AbortController().signal, never)).rejects.toMatchObject({
      code: 'attachment_too_large',
    });
    const aborted = new AbortController();
    aborted.abort();
    await expect(uploadBytes(target, PNG_BYTES, 'image/png', aborted.signal, never)).rejects.toMatchObject({ code: 'upload_aborted' });
    expect(never).not.toHaveBeenCalled();
    const offline = vi.fn(async () => Promise.reject(new TypeError('offline')));
    await expect(uploadBytes(target, PNG_BYTES, 'image/png', new AbortController().signal, offline)).rejects.toMatchObject({
      code: 'blob_unreachable',
    });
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
