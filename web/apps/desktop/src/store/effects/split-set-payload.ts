import type { Matcher } from '../records/split-tunnel';

/** A random version-4 UUID in lower-case canonical form. */
export function randomUuid(random: (bytes: Uint8Array) => Uint8Array = (bytes) => crypto.getRandomValues(bytes)): string {
  const bytes = random(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** A local set as the engine takes it: its JSON, members in their fixed order, as unpadded URL-safe Base64 of UTF-8. */
export function encodeLocalSet(set: { id: string; revision: number; name: string; matchers: readonly Matcher[] }): string {
  const json = JSON.stringify({
    splitTunnelConfigVersion: 1,
    id: set.id,
    revision: set.revision,
    name: set.name,
    matchers: set.matchers.map((m) => ({ kind: m.kind, value: m.value })),
  });
  return base64Url(new TextEncoder().encode(json));
}
