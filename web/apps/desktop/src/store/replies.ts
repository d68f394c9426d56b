// Replies that an effect hands straight back to the screen that asked: for what must not pass through an
// action or the state (a private key read from a file), or what only the asking control shows (a copy done).
// Each reply is taken once; a second reply to the same ticket, or one to a ticket nobody holds, goes nowhere.

const waiting = new Map<number, (value: unknown) => void>();
let last = 0;

/** A ticket to put in the request's action, and the promise its reply settles. */
export function awaitReply<T>(): { readonly ticket: number; readonly reply: Promise<T> } {
  const ticket = ++last;
  const reply = new Promise<T>((resolve) => waiting.set(ticket, resolve as (value: unknown) => void));
  return { ticket, reply };
}

/** Settles the reply of `ticket` with `value`; false when no screen waits for it (any more). */
export function sendReply(ticket: number, value: unknown): boolean {
  const resolve = waiting.get(ticket);
  if (!resolve) return false;
  waiting.delete(ticket);
  resolve(value);
  return true;
}
