import { describe, expect, it, vi } from 'vitest';
import { installImmediate } from './immediate';

type Immediate = (callback: () => void) => void;

/** A window as far as the stand-in needs one: messages it posts to itself arrive later, with itself as source,
 *  and what a listener throws is reported, as a browser does, without stopping the next message. */
function fakeWindow() {
  const reported: unknown[] = [];
  const listeners: ((event: { data: unknown; source: unknown; stopImmediatePropagation(): void }) => void)[] = [];
  const deliver = (data: unknown, source: unknown) => {
    let stopped = false;
    const event = { data, source, stopImmediatePropagation: () => (stopped = true) };
    for (const listener of listeners) {
      if (stopped) break;
      try {
        listener(event);
      } catch (error) {
        reported.push(error);
      }
    }
  };
  const page = {
    reported,
    setImmediate: undefined as Immediate | undefined,
    addEventListener: (_type: 'message', listener: (typeof listeners)[number]) => listeners.push(listener),
    postMessage: (data: unknown) => setTimeout(() => deliver(data, page)),
    deliverFromElsewhere: (data: unknown) => deliver(data, null),
  };
  return page;
}

const drained = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('setImmediate over messages the window posts to itself', () => {
  it('runs each callback once, later and in order, one throwing callback taking no other with it', async () => {
    const page = fakeWindow();
    installImmediate(page as unknown as Window);
    const ran: string[] = [];
    page.setImmediate!(() => ran.push('first'));
    page.setImmediate!(() => {
      throw new Error('second failed');
    });
    page.setImmediate!(() => ran.push('third'));
    expect(ran).toEqual([]);
    await drained();
    expect(ran).toEqual(['first', 'third']);
    expect(page.reported).toEqual([new Error('second failed')]);
  });

  it('keeps its own messages from the page and passes every other message on', async () => {
    const page = fakeWindow();
    installImmediate(page as unknown as Window);
    const seen = vi.fn();
    page.addEventListener('message', (event) => seen(event.data));
    page.setImmediate!(() => {});
    page.postMessage('ortavo:something-else');
    // The same text from another window is that window's message, not a task.
    page.deliverFromElsewhere('ortavo:immediate');
    await drained();
    expect(seen.mock.calls).toEqual([['ortavo:immediate'], ['ortavo:something-else']]);
    expect(page.reported).toEqual([]);
  });

  it('leaves a setImmediate the runtime already has', () => {
    const page = fakeWindow();
    const own: Immediate = () => {};
    page.setImmediate = own;
    installImmediate(page as unknown as Window);
    expect(page.setImmediate).toBe(own);
  });
});
