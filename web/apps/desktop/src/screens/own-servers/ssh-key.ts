// Tells what a pasted or opened text is: a private key (with its algorithm and whether it needs a pass phrase),
// a public key, a PuTTY key, or no key at all. The text is untrusted: every read checks its bounds, and a body
// that cannot be read is an unknown key that is not encrypted; nothing here throws.

export type KeyAlgorithm = 'ed25519' | 'rsa' | 'ecdsa' | 'dsa' | null;

export type KeyText =
  | { readonly kind: 'private'; readonly algorithm: KeyAlgorithm; readonly encrypted: boolean; readonly secret: string }
  | { readonly kind: 'public' | 'putty' | 'none' };

const PUBLIC_LINE =
  /^(ssh-ed25519|ssh-rsa|ssh-dss|ecdsa-sha2-[A-Za-z0-9-]+|sk-ssh-[A-Za-z0-9@.-]+|sk-ecdsa-[A-Za-z0-9@.-]+)[ \t]+[A-Za-z0-9+/]+={0,2}/;
// The type is optional: an unencrypted PKCS #8 key begins "-----BEGIN PRIVATE KEY-----".
const BEGIN_LINE = /-----BEGIN (?:([A-Z0-9 ]+) )?PRIVATE KEY-----/;
const MAGIC = 'openssh-key-v1\0';

function decodeBase64(text: string): Uint8Array | null {
  const compact = text.replace(/[\s]/g, '');
  if (compact === '' || !/^[A-Za-z0-9+/]*={0,2}$/.test(compact)) return null;
  try {
    const binary = atob(compact);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

/** A reader over bytes whose every read says null instead of running past the end. */
class Reader {
  #offset = 0;
  constructor(private readonly bytes: Uint8Array) {}

  uint32(): number | null {
    if (this.#offset + 4 > this.bytes.length) return null;
    const b = this.bytes;
    const o = this.#offset;
    this.#offset += 4;
    return ((b[o]! << 24) >>> 0) + (b[o + 1]! << 16) + (b[o + 2]! << 8) + b[o + 3]!;
  }

  bytesOf(length: number): Uint8Array | null {
    if (length < 0 || this.#offset + length > this.bytes.length) return null;
    const slice = this.bytes.subarray(this.#offset, this.#offset + length);
    this.#offset += length;
    return slice;
  }

  string(): Uint8Array | null {
    const length = this.uint32();
    return length === null ? null : this.bytesOf(length);
  }

  text(): string | null {
    const value = this.string();
    return value === null ? null : String.fromCharCode(...value.subarray(0, 256));
  }
}

function algorithmOf(type: string): KeyAlgorithm {
  if (type === 'ssh-ed25519' || type.startsWith('sk-ssh-ed25519')) return 'ed25519';
  if (type === 'ssh-rsa') return 'rsa';
  if (type.startsWith('ecdsa-sha2-') || type.startsWith('sk-ecdsa-sha2-')) return 'ecdsa';
  if (type === 'ssh-dss') return 'dsa';
  return null;
}

function readOpenSsh(body: string): { algorithm: KeyAlgorithm; encrypted: boolean } {
  const unknown = { algorithm: null, encrypted: false };
  const bytes = decodeBase64(body);
  if (!bytes || bytes.length < MAGIC.length) return unknown;
  for (let i = 0; i < MAGIC.length; i += 1) if (bytes[i] !== MAGIC.charCodeAt(i)) return unknown;
  const reader = new Reader(bytes.subarray(MAGIC.length));
  const cipher = reader.text();
  if (cipher === null || reader.string() === null || reader.string() === null) return unknown;
  const count = reader.uint32();
  if (count === null || count < 1) return unknown;
  const blob = reader.string();
  if (blob === null) return unknown;
  const type = new Reader(blob).text();
  if (type === null) return unknown;
  return { algorithm: algorithmOf(type), encrypted: cipher !== 'none' };
}

const PEM_ALGORITHMS: Readonly<Record<string, KeyAlgorithm>> = { RSA: 'rsa', EC: 'ecdsa', DSA: 'dsa' };

export function classifyKeyText(text: string): KeyText {
  const trimmed = text.trim();
  if (trimmed.startsWith('PuTTY-User-Key-File-')) return { kind: 'putty' };
  if (PUBLIC_LINE.test(trimmed) || trimmed.includes('BEGIN SSH2 PUBLIC KEY')) return { kind: 'public' };
  const begin = BEGIN_LINE.exec(trimmed);
  if (!begin) return { kind: 'none' };
  const type = begin[1] ?? '';
  const secret = trimmed.slice(begin.index);
  const afterBegin = secret.slice(begin[0].length);
  const end = afterBegin.indexOf('-----END');
  const body = end < 0 ? afterBegin : afterBegin.slice(0, end);
  if (type === 'OPENSSH') return { kind: 'private', secret, ...readOpenSsh(body) };
  if (Object.hasOwn(PEM_ALGORITHMS, type)) {
    const encrypted = /^Proc-Type:[ \t]*4,ENCRYPTED[ \t]*$/m.test(body);
    return { kind: 'private', secret, algorithm: PEM_ALGORITHMS[type]!, encrypted };
  }
  return { kind: 'private', secret, algorithm: null, encrypted: type === 'ENCRYPTED' };
}

/** The label and key file name of a host key's algorithm, as the confirmation shows them. */
export function hostKeyLook(algorithm: string | null): { label: string | null; file: string } {
  if (!algorithm) return { label: null, file: 'ed25519' };
  if (algorithm === 'ssh-ed25519') return { label: 'Ed25519', file: 'ed25519' };
  if (algorithm.startsWith('sk-ssh-ed25519')) return { label: 'Ed25519-SK', file: 'ed25519' };
  const nist = /^ecdsa-sha2-nistp(\d+)$/.exec(algorithm);
  if (nist) return { label: `ECDSA P-${nist[1]}`, file: 'ecdsa' };
  if (algorithm.startsWith('sk-ecdsa')) return { label: 'ECDSA-SK', file: 'ecdsa' };
  if (algorithm === 'ssh-rsa' || algorithm.startsWith('rsa-sha2-')) return { label: 'RSA', file: 'rsa' };
  return { label: algorithm, file: 'ed25519' };
}

/** A fingerprint split at its first ":" into its scheme and value. */
export function splitFingerprint(fingerprint: string): { scheme: string; value: string } {
  const colon = fingerprint.indexOf(':');
  return colon < 0 ? { scheme: '', value: fingerprint } : { scheme: fingerprint.slice(0, colon), value: fingerprint.slice(colon + 1) };
}
