/**
 * Gives the page a `setImmediate` over `window.postMessage`, before React loads. React's scheduler runs its
 * tasks (every render it schedules, and the passive effects a commit leaves, among them the one each
 * `useSyncExternalStore` leaves when a selected value changed) through `setImmediate` where there is one, else
 * through a MessageChannel. In this web view message ports live in the network process, so each task woke it
 * twice: about nine times a second while connected, for nothing the network carries. A message a window posts
 * to itself stays in its own process. One message per callback, so a callback that throws takes no other with it.
 */
export function installImmediate(target: Window): void {
  const holder = target as unknown as { setImmediate?: unknown };
  if (typeof holder.setImmediate === 'function') return;
  const tag = 'ortavo:immediate';
  const waiting: (() => void)[] = [];
  target.addEventListener('message', (event) => {
    if (event.source !== target || event.data !== tag) return;
    event.stopImmediatePropagation();
    waiting.shift()?.();
  });
  holder.setImmediate = (callback: () => void) => {
    waiting.push(callback);
    target.postMessage(tag, '*');
  };
}
