import { supportAddress, BUILD_SUPPORT_HOST, type SupportHost } from './origin';
import { SupportError } from './protocol';

// Files beside the chat: the upload to the target the engine names, the strict checks of a download, and the
// names a file gets on the way in and out.

export const MAX_ATTACHMENT_BYTES = 10485760;
export const BLOB_CACHE_BUDGET = 41943040;
export const DOWNLOAD_TIMEOUT_MS = 20000;
/** How long an upload may go without a byte sent or an answer before it counts as lost. */
export const UPLOAD_IDLE_TIMEOUT_MS = 15000;

export const ALLOWED_TYPES: ReadonlySet<string> = new Set([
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
export const PREVIEW_TYPES: ReadonlySet<string> = new Set(['image/jpeg', 'image/png', 'image/webp']);

const BY_EXTENSION: Readonly<Record<string, string>> = {
  '7z': 'application/x-7z-compressed',
  heic: 'image/heic',
  heif: 'image/heif',
  jpeg: 'image/jpeg',
  jpg: 'image/jpeg',
  mp3: 'audio/mpeg',
  ogg: 'audio/ogg',
  pdf: 'application/pdf',
  png: 'image/png',
  rar: 'application/vnd.rar',
  webp: 'image/webp',
  zip: 'application/zip',
};

export function contentTypeOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const extension = dot >= 0 ? fileName.slice(dot + 1).toLowerCase() : '';
  return Object.hasOwn(BY_EXTENSION, extension) ? (BY_EXTENSION[extension] ?? 'application/octet-stream') : 'application/octet-stream';
}

// ---- names ----

const two = (n: number) => String(n).padStart(2, '0');
const PASTE_EXTENSIONS: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/webp': 'webp',
  'image/heic': 'heic',
  'image/heif': 'heif',
};

/** The name a pasted file gets: its own, unless it is empty or the browser's generic "image.<ext>". */
export function pastedFileName(name: string, type: string, at: Date, position: number): string {
  if (name !== '' && !/^image\.[A-Za-z0-9]+$/.test(name)) return name;
  const stamp = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}-${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
  const dot = name.lastIndexOf('.');
  const extension = PASTE_EXTENSIONS[type] ?? (dot >= 0 && dot < name.length - 1 ? name.slice(dot + 1) : 'png');
  return `screenshot-${stamp}${position >= 2 ? `-${position}` : ''}.${extension}`;
}

// The host takes the stem before the first full stop, less trailing blanks of any kind.
const RESERVED = /^(con|conin\$|conout\$|prn|aux|nul|com[1-9¹²³]|lpt[1-9¹²³])\s*(\..*)?$/i;
const RISKY = /\.(exe|com|cmd|bat|ps1|vbs|js|jse|wsf|msi|lnk|url|hta|htm|html|svg)$/i;
const FALLBACK_EXTENSIONS: Readonly<Record<string, string>> = {
  'image/jpeg': 'jpg',
  'image/png': 'png',
  'image/webp': 'webp',
  'application/pdf': 'pdf',
};

/** A name safe to offer in the Save dialog, or "attachment-<id>.<ext>" when the given one is not. */
export function saveName(fileName: string | null, attachmentId: string, contentType: string): string {
  let name = (fileName ?? '')
    .normalize('NFC')
    .replace(/[\p{Cc}\p{Cf}<>:"/\\|?*]/gu, '_')
    .replace(/[. ]+$/u, '');
  let kept = '';
  for (const char of name) {
    const code = char.codePointAt(0) ?? 0;
    const piece = code >= 0xd800 && code <= 0xdfff ? '_' : char;
    if (kept.length + piece.length > 100) break;
    kept += piece;
  }
  // Cutting may leave a blank or a full stop at the end again, which the host refuses.
  name = kept.replace(/[. ]+$/u, '');
  if (name !== '' && !RESERVED.test(name) && !RISKY.test(name)) return name;
  return `attachment-${attachmentId.slice(0, 8)}.${FALLBACK_EXTENSIONS[contentType] ?? 'bin'}`;
}

// ---- upload ----

export interface UploadTarget {
  readonly url: string;
  readonly method: string;
  readonly headers: Readonly<Record<string, string>>;
}

// The headers a target may set on the request that carries the user's file; anything else could change what
// the request is (cookies, authorisation for another service, a different host).
const UPLOAD_HEADERS: ReadonlySet<string> = new Set(['content-type', 'content-md5']);

/**
 * The checked target, or an "attachment_rejected" refusal: an https address on the support host without user
 * info or fragment, PUT or POST, with only allowed headers of text values.
 */
export function checkUploadTarget(target: unknown, host: SupportHost = BUILD_SUPPORT_HOST): UploadTarget | SupportError {
  const refused = new SupportError(0, 'attachment_rejected', 'upload target');
  if (typeof target !== 'object' || target === null) return refused;
  const { url, method, headers } = target as { url?: unknown; method?: unknown; headers?: unknown };
  if (supportAddress(url, 'https:', host) === null || (method !== 'PUT' && method !== 'POST')) return refused;
  const checked: Record<string, string> = {};
  if (headers !== undefined && headers !== null) {
    if (typeof headers !== 'object' || Array.isArray(headers)) return refused;
    for (const [name, value] of Object.entries(headers)) {
      if (typeof value !== 'string' || !UPLOAD_HEADERS.has(name.toLowerCase()) || /[\r\n]/.test(value)) return refused;
      checked[name] = value;
    }
  }
  return { url: url as string, method, headers: checked };
}

export type Fetch = (input: string, init: RequestInit) => Promise<Response>;

export interface UploadRequest {
  readonly url: string;
  readonly method: string;
  readonly headers: Readonly<Record<string, string>>;
  readonly body: Uint8Array;
  readonly signal: AbortSignal;
  /** Bytes sent so far of the total, as the network layer counts them. */
  readonly onSent: (sent: number, total: number) => void;
}

/** One upload request: resolves with the answer's status, rejects when the network fails or the request is aborted. */
export type UploadSend = (request: UploadRequest) => Promise<number>;

/**
 * The page's own request object, the one way a page learns how much of a body has gone out. It sends no
 * credentials to the other origin; a followed redirect counts as a network failure, since the body must go
 * to the checked address and nowhere else.
 */
export const xhrSend: UploadSend = (request) =>
  new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const abort = () => xhr.abort();
    const done = () => request.signal.removeEventListener('abort', abort);
    xhr.open(request.method, request.url);
    xhr.withCredentials = false;
    for (const [name, value] of Object.entries(request.headers)) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable) request.onSent(event.loaded, event.total);
    };
    xhr.onload = () => {
      done();
      if (xhr.responseURL !== '' && xhr.responseURL !== new URL(request.url).href) reject(new Error('redirected'));
      else resolve(xhr.status);
    };
    xhr.onerror =
      xhr.ontimeout =
      xhr.onabort =
        () => {
          done();
          reject(new Error('upload failed'));
        };
    request.signal.addEventListener('abort', abort, { once: true });
    xhr.send(request.body as unknown as XMLHttpRequestBodyInit);
  });

/**
 * Sends the staged bytes to the target; resolves on a 2xx answer, fails with a `SupportError` otherwise. The
 * share sent so far goes to `onProgress` while the total is known, and 1 once the upload succeeded. An upload
 * that sends nothing more and hears nothing for `idleMs` fails as unreachable, so that it can be tried again.
 */
export async function uploadBytes(
  target: UploadTarget,
  bytes: Uint8Array,
  fallbackType: string,
  signal: AbortSignal,
  onProgress: (fraction: number) => void,
  send: UploadSend = xhrSend,
  idleMs: number = UPLOAD_IDLE_TIMEOUT_MS,
): Promise<void> {
  if (signal.aborted) throw new SupportError(0, 'upload_aborted');
  const own = Object.entries(target.headers).find(([name]) => name.toLowerCase() === 'content-type')?.[1];
  const type = (own ?? fallbackType).split(';')[0]?.trim().toLowerCase() ?? '';
  if (!ALLOWED_TYPES.has(type)) throw new SupportError(415, 'attachment_rejected');
  if (bytes.length > MAX_ATTACHMENT_BYTES) throw new SupportError(413, 'attachment_too_large');
  const stalled = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stillGoing = () => {
    clearTimeout(timer);
    timer = setTimeout(() => stalled.abort(), idleMs);
  };
  let status: number;
  try {
    stillGoing();
    status = await send({
      url: target.url,
      method: target.method,
      headers: { ...target.headers, ...(own === undefined ? { 'content-type': type } : {}) },
      body: bytes,
      signal: AbortSignal.any([signal, stalled.signal]),
      onSent: (sent, total) => {
        stillGoing();
        if (total > 0) onProgress(Math.min(1, sent / total));
      },
    });
  } catch {
    throw new SupportError(0, signal.aborted ? 'upload_aborted' : 'blob_unreachable');
  } finally {
    clearTimeout(timer);
  }
  if (status < 200 || status > 299) throw new SupportError(status, 'blob_rejected');
  onProgress(1);
}

// ---- download ----

export interface FeedAttachment {
  readonly attachmentId: string;
  readonly contentType: string;
  readonly sizeBytes: number;
  readonly fileName: string | null;
}

export interface DownloadLink {
  readonly url: string;
  readonly expiresAt: string;
  readonly contentType: string;
  readonly sizeBytes: number;
}

const rejected = () => new SupportError(0, 'attachment_rejected');
const wholeSize = (n: unknown): n is number => typeof n === 'number' && Number.isInteger(n) && n >= 1 && n <= MAX_ATTACHMENT_BYTES;

/** Refuses, before any request, a link that does not describe this very attachment on the support host. */
export function checkDownloadLink(
  link: unknown,
  attachment: FeedAttachment,
  now: number,
  host: SupportHost = BUILD_SUPPORT_HOST,
): DownloadLink | SupportError {
  if (typeof link !== 'object' || link === null) return rejected();
  const { url, expiresAt, contentType, sizeBytes } = link as Record<string, unknown>;
  if (typeof contentType !== 'string' || !ALLOWED_TYPES.has(contentType) || contentType !== attachment.contentType) return rejected();
  if (!wholeSize(sizeBytes) || sizeBytes !== attachment.sizeBytes) return rejected();
  const address = supportAddress(url, 'https:', host);
  if (address === null || !address.pathname.startsWith('/support-blob/')) return rejected();
  if (/%2f|%5c|%2e/i.test(address.pathname)) return rejected();
  const expiry = typeof expiresAt === 'string' ? Date.parse(expiresAt) : NaN;
  if (!Number.isFinite(expiry) || expiry <= now) return rejected();
  return { url: url as string, expiresAt: expiresAt as string, contentType, sizeBytes };
}

function typeMatches(type: string, bytes: Uint8Array): boolean {
  const starts = (...values: number[]) => values.every((value, i) => bytes[i] === value);
  const ascii = (text: string, at: number) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));
  if (type === 'image/png') return starts(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a);
  if (type === 'image/jpeg') return starts(0xff, 0xd8, 0xff);
  if (type === 'image/webp') return ascii('RIFF', 0) && ascii('WEBP', 8);
  return true;
}

/** Fetches a checked link and checks what came back against the attachment, to the byte. */
export async function downloadBytes(
  link: DownloadLink,
  attachment: FeedAttachment,
  signal: AbortSignal,
  fetcher: Fetch = fetch,
): Promise<Uint8Array> {
  if (signal.aborted) throw new SupportError(0, 'blob_unreachable');
  const timeout = AbortSignal.timeout(DOWNLOAD_TIMEOUT_MS);
  const both = AbortSignal.any([signal, timeout]);
  let response: Response;
  try {
    response = await fetcher(link.url, {
      method: 'GET',
      credentials: 'omit',
      redirect: 'error',
      cache: 'no-store',
      referrerPolicy: 'no-referrer',
      signal: both,
    });
  } catch {
    throw new SupportError(0, 'blob_unreachable');
  }
  const reader = response.body?.getReader();
  try {
    const type = (response.headers.get('content-type') ?? '').split(';')[0]?.trim().toLowerCase();
    const length = response.headers.get('content-length');
    if (!response.ok || response.redirected || !reader || type !== attachment.contentType) throw rejected();
    if (length !== null && Number(length) !== attachment.sizeBytes) throw rejected();
    const bytes = new Uint8Array(attachment.sizeBytes);
    let total = 0;
    for (;;) {
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch {
        throw new SupportError(0, 'blob_unreachable');
      }
      if (chunk.done) break;
      if (total + chunk.value.length > attachment.sizeBytes) throw rejected();
      bytes.set(chunk.value, total);
      total += chunk.value.length;
    }
    if (total !== attachment.sizeBytes || !typeMatches(attachment.contentType, bytes)) throw rejected();
    return bytes;
  } finally {
    try {
      reader?.releaseLock();
    } catch {
      // Released already.
    }
  }
}
