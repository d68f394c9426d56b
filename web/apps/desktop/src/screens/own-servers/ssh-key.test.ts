import { describe, expect, it } from 'vitest';
import { classifyKeyText, hostKeyLook } from './ssh-key';

const encoder = new TextEncoder();
const u32 = (value: number) => [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
const str = (text: string | number[]) => {
  const bytes = typeof text === 'string' ? [...encoder.encode(text)] : text;
  return [...u32(bytes.length), ...bytes];
};

/** An openssh-key-v1 body: magic, cipher, KDF name and options, key count, the first public key blob. */
function openSsh({ cipher = 'none', type = 'ssh-ed25519', count = 1 } = {}): number[] {
  return [
    ...encoder.encode('openssh-key-v1\0'),
    ...str(cipher),
    ...str(cipher === 'none' ? 'none' : 'bcrypt'),
    ...str(''),
    ...u32(count),
    ...str([...str(type), ...str('key')]),
  ];
}

const armour = (bytes: number[], type = 'OPENSSH') => {
  const base64 = btoa(String.fromCharCode(...bytes)).replace(/(.{70})/g, '$1\n');
  return `-----BEGIN ${type} PRIVATE KEY-----\n${base64}\n-----END ${type} PRIVATE KEY-----\n`;
};

describe('the key reader', () => {
  it.each<[string, string, unknown]>([
    ['an Ed25519 key', armour(openSsh()), { kind: 'private', algorithm: 'ed25519', encrypted: false }],
    ['an encrypted Ed25519 key', armour(openSsh({ cipher: 'aes256-ctr' })), { algorithm: 'ed25519', encrypted: true }],
    ['a security-key Ed25519', armour(openSsh({ type: 'sk-ssh-ed25519@openssh.com' })), { algorithm: 'ed25519' }],
    ['an ECDSA key', armour(openSsh({ type: 'ecdsa-sha2-nistp256' })), { algorithm: 'ecdsa' }],
    ['an OpenSSH RSA key', armour(openSsh({ type: 'ssh-rsa' })), { algorithm: 'rsa' }],
    ['an OpenSSH DSA key', armour(openSsh({ type: 'ssh-dss' })), { algorithm: 'dsa' }],
    ['a foreign key type', armour(openSsh({ type: 'ssh-xmss@openssh.com' })), { algorithm: null, encrypted: false }],
    ['a PEM RSA key', '-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----', { algorithm: 'rsa', encrypted: false }],
    [
      'an encrypted PEM EC key',
      '-----BEGIN EC PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\nMHc=\n-----END EC PRIVATE KEY-----',
      { algorithm: 'ecdsa', encrypted: true },
    ],
    [
      'a PKCS #8 encrypted key',
      '-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n-----END ENCRYPTED PRIVATE KEY-----',
      { algorithm: null, encrypted: true },
    ],
    [
      'a PKCS #8 key',
      '-----BEGIN PRIVATE KEY-----\nMC4C\n-----END PRIVATE KEY-----',
      { kind: 'private', algorithm: null, encrypted: false },
    ],
    ['a public key line', 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG me@host', { kind: 'public' }],
    ['an SSH2 public key', '---- BEGIN SSH2 PUBLIC KEY ----\nAAAA\n---- END SSH2 PUBLIC KEY ----', { kind: 'public' }],
    ['a PuTTY key', 'PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none', { kind: 'putty' }],
    ['random text', 'hunter2', { kind: 'none' }],
  ])('%s', (_name, text, expected) => {
    expect(classifyKeyText(text)).toMatchObject(expected as object);
  });

  const valid = openSsh();
  const hostile: [string, number[] | string][] = [
    ['a body that is not Base64', '-----BEGIN OPENSSH PRIVATE KEY-----\n%%%%\n-----END OPENSSH PRIVATE KEY-----'],
    ['an empty body', '-----BEGIN OPENSSH PRIVATE KEY-----\n-----END OPENSSH PRIVATE KEY-----'],
    ['the wrong magic', [...encoder.encode('openssh-key-v2\0'), ...valid.slice(15)]],
    ['no key in the count', openSsh({ count: 0 })],
    ['a cipher length past the end', [...encoder.encode('openssh-key-v1\0'), ...u32(0xffffffff), 1, 2, 3]],
    ['a blob length past the end', [...valid.slice(0, valid.length - 20), ...u32(0x7fffffff)]],
    ['a type length past its blob', [...valid.slice(0, valid.length - 30), ...u32(8), ...u32(0xfffffff0), 0, 0, 0, 0]],
    ...Array.from({ length: valid.length - 1 }, (_, cut): [string, number[]] => [`cut after ${cut} bytes`, valid.slice(0, cut)]),
  ];
  it.each(hostile)('%s is an unknown key that is not encrypted', (_name, body) => {
    const text = typeof body === 'string' ? body : armour(body);
    expect(() => classifyKeyText(text)).not.toThrow();
    expect(classifyKeyText(text)).toMatchObject({ kind: 'private', algorithm: null, encrypted: false });
  });

  it('hands out the key from its BEGIN line on', () => {
    const key = armour(openSsh());
    const result = classifyKeyText(`my key:\n${key}`);
    expect(result.kind === 'private' && result.secret.startsWith('-----BEGIN OPENSSH PRIVATE KEY-----')).toBe(true);
  });
});

describe('the host key look', () => {
  it.each([
    ['ssh-ed25519', 'Ed25519', 'ed25519'],
    ['sk-ssh-ed25519@openssh.com', 'Ed25519-SK', 'ed25519'],
    ['ecdsa-sha2-nistp384', 'ECDSA P-384', 'ecdsa'],
    ['sk-ecdsa-sha2-nistp256@openssh.com', 'ECDSA-SK', 'ecdsa'],
    ['rsa-sha2-512', 'RSA', 'rsa'],
    ['ssh-foo', 'ssh-foo', 'ed25519'],
  ])('%s', (algorithm, label, file) => {
    expect(hostKeyLook(algorithm)).toEqual({ label, file });
  });
});
