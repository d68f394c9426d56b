// The one take-once channel for what must not pass through an action or the state, in both directions. A screen
// hands a secret over and dispatches an action that names only its ticket; the effect takes the secret once. An
// effect answers a screen the same way: the screen puts a waiting reply's ticket in its request, and the effect
// settles it once (a private key read from a file, or a copy only the asking control shows). So no action, state,
// journal line or saved setting ever holds a secret, and a ticket used twice yields nothing the second time.

declare const carries: unique symbol;

/** Names one secret or one waiting reply in the channel; it carries the value's type, never the value. */
export type SecretTicket<T> = string & { readonly [carries]: T };

type Slot = { readonly secret: unknown } | { readonly settle: (value: unknown) => void };

const held = new Map<string, Slot>();
let issued = 0;
let unloadHooked = false;

function hookUnload() {
  if (unloadHooked || typeof globalThis.addEventListener !== 'function') return;
  unloadHooked = true;
  globalThis.addEventListener('pagehide', clearSecrets);
  globalThis.addEventListener('beforeunload', clearSecrets);
}

function issue<T>(slot: Slot): SecretTicket<T> {
  hookUnload();
  issued += 1;
  const ticket = `secret-${issued}` as SecretTicket<T>;
  held.set(ticket, slot);
  return ticket;
}

/** The slot of `ticket` if it is of the kind asked, forgotten as it is taken. */
function take<K extends 'secret' | 'settle'>(ticket: string, kind: K): Extract<Slot, Record<K, unknown>> | null {
  const slot = held.get(ticket);
  if (slot === undefined || !(kind in slot)) return null;
  held.delete(ticket);
  return slot as Extract<Slot, Record<K, unknown>>;
}

/** Keeps `secret` until it is taken; the ticket is what goes into the action. */
export function handOverSecret<T>(secret: T): SecretTicket<T> {
  return issue<T>({ secret });
}

/** The secret of `ticket`, forgotten as it is taken: null for a ticket already taken, dropped or unknown. */
export function takeSecret<T>(ticket: SecretTicket<T>): T | null {
  const slot = take(ticket, 'secret');
  return slot === null ? null : (slot.secret as T);
}

/** A ticket to put in a request's action, and the promise that the effect's one reply settles. */
export function awaitReply<T>(): { readonly ticket: SecretTicket<T>; readonly reply: Promise<T> } {
  let settle!: (value: unknown) => void;
  const reply = new Promise<T>((resolve) => (settle = resolve as (value: unknown) => void));
  return { ticket: issue<T>({ settle }), reply };
}

/** Settles the reply of `ticket` with `value`; false when no screen waits for it (any more). */
export function sendReply<T>(ticket: SecretTicket<T>, value: T): boolean {
  const slot = take(ticket, 'settle');
  slot?.settle(value);
  return slot !== null;
}

/** Forgets the secret or waiting reply of `ticket` without using it (a flow that was abandoned). */
export function dropSecret(ticket: SecretTicket<unknown>): void {
  held.delete(ticket);
}

/** Forgets every secret and waiting reply: the page goes away or its store ends. */
export function clearSecrets(): void {
  held.clear();
}
