// The one way a secret travels from the field where it was typed to the host command that needs it. A screen
// hands the secret over and dispatches an action that names only the ticket; the effect takes the secret once.
// So no action, state, journal line or saved setting ever holds a secret, and a ticket taken twice yields
// nothing the second time.

declare const carries: unique symbol;

/** Names one secret in the channel; it carries the secret's type, never the secret. */
export type SecretTicket<T> = string & { readonly [carries]: T };

const held = new Map<string, unknown>();
let issued = 0;
let unloadHooked = false;

function hookUnload() {
  if (unloadHooked || typeof globalThis.addEventListener !== 'function') return;
  unloadHooked = true;
  globalThis.addEventListener('pagehide', clearSecrets);
  globalThis.addEventListener('beforeunload', clearSecrets);
}

/** Keeps `secret` until it is taken; the ticket is what goes into the action. */
export function handOverSecret<T>(secret: T): SecretTicket<T> {
  hookUnload();
  issued += 1;
  const ticket = `secret-${issued}` as SecretTicket<T>;
  held.set(ticket, secret);
  return ticket;
}

/** The secret of `ticket`, forgotten as it is taken: null for a ticket already taken, dropped or unknown. */
export function takeSecret<T>(ticket: SecretTicket<T>): T | null {
  if (!held.has(ticket)) return null;
  const secret = held.get(ticket) as T;
  held.delete(ticket);
  return secret;
}

/** Forgets the secret of `ticket` without using it (a flow that was abandoned). */
export function dropSecret(ticket: SecretTicket<unknown>): void {
  held.delete(ticket);
}

/** Forgets every secret: the page goes away or its store ends. */
export function clearSecrets(): void {
  held.clear();
}
