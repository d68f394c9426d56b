// The SSH secret that the probe used, kept for the deployment that follows so the person need not enter it
// twice. It waits in the secret channel under one ticket, outside the store's state, so that no action, journal
// line or saved setting ever holds it.
import { dropSecret, handOverSecret, takeSecret, type SecretTicket } from './secret-channel';

export interface Credential {
  readonly secret: string;
  readonly passphrase: string;
}

let pending: SecretTicket<Credential> | null = null;

export function keepPendingCredential(credential: Credential): void {
  clearPendingCredential();
  pending = handOverSecret(credential);
}

/** Hands the credential out once: it is forgotten as it is taken. */
export function takePendingCredential(): Credential | null {
  const ticket = pending;
  pending = null;
  return ticket === null ? null : takeSecret(ticket);
}

/** The credential without taking it, for a second probe of the same machine: it is kept again under a new ticket. */
export function peekPendingCredential(): Credential | null {
  const credential = takePendingCredential();
  if (credential !== null) pending = handOverSecret(credential);
  return credential;
}

export function clearPendingCredential(): void {
  if (pending !== null) dropSecret(pending);
  pending = null;
}
