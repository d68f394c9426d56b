// The SSH secret that the probe used, kept for the deployment that follows so the person need not enter it
// twice. It lives here, outside the store's state, so that no action, journal line or saved setting ever holds it.

export interface Credential {
  readonly secret: string;
  readonly passphrase: string;
}

let pending: Credential | null = null;
let unloadHooked = false;

function hookUnload() {
  if (unloadHooked || typeof globalThis.addEventListener !== 'function') return;
  unloadHooked = true;
  globalThis.addEventListener('pagehide', clearPendingCredential);
  globalThis.addEventListener('beforeunload', clearPendingCredential);
}

export function keepPendingCredential(credential: Credential): void {
  hookUnload();
  pending = credential;
}

/** Hands the credential out once: it is forgotten as it is taken. */
export function takePendingCredential(): Credential | null {
  const taken = pending;
  pending = null;
  return taken;
}

/** The credential without taking it, for a second probe of the same machine. */
export function peekPendingCredential(): Credential | null {
  return pending;
}

export function clearPendingCredential(): void {
  pending = null;
}
