import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import type { SupportOutgoingItem, SupportSlice } from '../../store/slices/support';
import type { SupportFeedItem } from '../../support/view';
import { feedItem, threadView } from '../../../test/support-views';
import { SupportScreen } from './SupportScreen';

const T1 = '11111111-1111-4111-8111-111111111111';
const thread = threadView(T1, { subject: 'VPN' });
const event = (seq: number, extra: Partial<SupportFeedItem> = {}) =>
  feedItem(seq, { body: `message ${seq}`, createdAt: '2026-01-01T10:00:00Z', ...extra });
const signedIn = { session: { isAuthenticated: true }, auth: { access: 'account' as const } };
const conversation = (support: Partial<SupportSlice> = {}, locale: 'en' | 'ru' = 'en') =>
  stateWith({
    ...signedIn,
    settings: { locale },
    support: { connection: 'live', threads: [thread], selectedThreadId: T1, feed: [event(1), event(2)], ...support },
  });
const show = (support: Partial<SupportSlice> = {}, locale: 'en' | 'ru' = 'en') =>
  renderScreen(<SupportScreen />, { locale, state: conversation(support, locale) });

/** Gives an element the box a laid-out window would; the page itself has no layout here. */
function box(element: Element, rect: { left: number; top: number; width: number; height: number }) {
  vi.spyOn(element, 'getBoundingClientRect').mockReturnValue({
    ...rect,
    right: rect.left + rect.width,
    bottom: rect.top + rect.height,
    x: rect.left,
    y: rect.top,
    toJSON: () => rect,
  });
}

/** Gives the scrolling feed its heights; its position stays what the code sets. */
function heights(element: Element, scrollHeight: number, clientHeight: number) {
  Object.defineProperty(element, 'scrollHeight', { configurable: true, value: scrollHeight });
  Object.defineProperty(element, 'clientHeight', { configurable: true, value: clientHeight });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.documentElement.removeAttribute('data-motion');
});

describe('a message menu', () => {
  const row = () => screen.getByTestId('support.event.2');
  const menu = () => screen.queryByRole('menu');
  const withFile = event(2, {
    attachments: [{ attachmentId: 'a1', fileName: 'log.txt', contentType: 'text/plain', sizeBytes: 1200, width: null, height: null }],
  });

  it('opens after a press held 350 ms and not before, and swallows the click that ends it', () => {
    const view = show({ feed: [withFile] });
    const download = screen.getByRole('button', { name: 'Download' });
    fireEvent.pointerDown(download, { button: 0, clientX: 50, clientY: 60 });
    act(() => void vi.advanceTimersByTime(349));
    expect(menu()).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(menu()).not.toBeNull();
    fireEvent.pointerUp(download);
    fireEvent.click(download);
    expect(view.actions).toEqual([]);
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'Reply' }));
  });

  it('leaves a later click alone when a long press ended without one', () => {
    const view = show({ feed: [withFile] });
    const download = screen.getByRole('button', { name: 'Download' });
    fireEvent.pointerDown(download, { button: 0, clientX: 50, clientY: 60 });
    act(() => void vi.advanceTimersByTime(350));
    fireEvent.pointerUp(download);
    act(() => void vi.advanceTimersByTime(10));
    fireEvent.keyDown(screen.getByRole('menuitem', { name: 'Reply' }), { key: 'Escape' });
    fireEvent.click(download);
    expect(view.actions).toEqual([{ type: 'support.attachmentSaveRequested', attachmentId: 'a1' }]);
  });

  it.each([
    ['moves more than 8 px', (target: Element) => fireEvent.pointerMove(target, { clientX: 59, clientY: 60 })],
    ['is let go', (target: Element) => fireEvent.pointerUp(target)],
    ['is cancelled', (target: Element) => fireEvent.pointerCancel(target)],
  ])('stays shut when the press %s before 350 ms', (_name, interrupt) => {
    show();
    fireEvent.pointerDown(row(), { button: 0, clientX: 50, clientY: 60 });
    fireEvent.pointerMove(row(), { clientX: 55, clientY: 66 });
    interrupt(row());
    act(() => void vi.advanceTimersByTime(1000));
    expect(menu()).toBeNull();
  });

  it('moves between its items with the arrows, Home and End, and gives the focus back to the message on Escape', () => {
    show();
    row().focus();
    fireEvent.keyDown(row(), { key: 'F10', shiftKey: true });
    const reply = screen.getByRole('menuitem', { name: 'Reply' });
    const copy = screen.getByRole('menuitem', { name: 'Copy' });
    expect(document.activeElement).toBe(reply);
    for (const [key, focused] of [
      ['ArrowDown', copy],
      ['ArrowDown', reply],
      ['ArrowUp', copy],
      ['Home', reply],
      ['End', copy],
    ] as const) {
      fireEvent.keyDown(document.activeElement ?? document.body, { key });
      expect(document.activeElement).toBe(focused);
    }
    fireEvent.keyDown(copy, { key: 'Escape' });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(row());
    fireEvent.keyDown(row(), { key: 'Enter' });
    fireEvent.keyDown(screen.getByRole('menuitem', { name: 'Reply' }), { key: 'Tab' });
    expect(menu()).toBeNull();
  });

  it('quotes the message and puts the focus into the composer', () => {
    const view = show();
    fireEvent.contextMenu(row(), { clientX: 40, clientY: 40 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Reply' }));
    expect(view.actions).toEqual([{ type: 'support.replyToSelected', seq: 2 }]);
    expect(document.activeElement).toBe(screen.getByTestId('support.draft'));
  });

  it.each([
    [
      'a right click near the bottom right corner',
      (target: Element) => fireEvent.contextMenu(target, { clientX: 1020, clientY: 760 }),
      { left: 852, top: 662 },
    ],
    [
      'a long press near the top left corner',
      (target: Element) => {
        fireEvent.pointerDown(target, { button: 0, clientX: 2, clientY: 3 });
        act(() => void vi.advanceTimersByTime(350));
      },
      { left: 12, top: 12 },
    ],
    ['the keyboard on a message at the bottom', (target: Element) => fireEvent.keyDown(target, { key: 'Enter' }), { left: 300, top: 602 }],
  ])('opens by %s beside its origin and clear of the window edges', (_name, open, expected) => {
    show();
    // The window is 1024 x 768; the message lies at its bottom.
    box(row(), { left: 300, top: 700, width: 400, height: 60 });
    const prototype = HTMLDivElement.prototype;
    const original = prototype.getBoundingClientRect;
    vi.spyOn(prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLDivElement) {
      return this.getAttribute('role') === 'menu' ? new DOMRect(0, 0, 160, 90) : original.call(this);
    });
    open(row());
    const shown = screen.getByRole('menu');
    expect({ left: parseFloat(shown.style.left), top: parseFloat(shown.style.top) }).toEqual(expected);
  });

  it('copies the body and says so for two seconds; a failed write is reported', async () => {
    const writeText = vi.fn(async (_text: string) => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const view = show();
    fireEvent.contextMenu(row(), { clientX: 40, clientY: 40 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Copy' }));
    await act(async () => {});
    expect(writeText).toHaveBeenCalledWith('message 2');
    expect(screen.getByRole('status').textContent).toBe('Copied');
    act(() => void vi.advanceTimersByTime(2000));
    expect(screen.queryByText('Copied')).toBeNull();
    writeText.mockRejectedValueOnce(new Error('denied'));
    fireEvent.contextMenu(row(), { clientX: 40, clientY: 40 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Copy' }));
    await act(async () => {});
    expect(screen.queryByText('Copied')).toBeNull();
    expect(view.actions).toEqual([
      { type: 'shell.effectFailed', error: { messageKey: 'common.error.generic', safeCode: null, retryable: false } },
    ]);
  });

  it('is not offered for a message without a body in a closed thread', () => {
    show({
      threads: [{ ...thread, isOpen: false }],
      feed: [
        event(2, {
          body: '',
          attachments: [{ attachmentId: 'a1', fileName: null, contentType: 'text/plain', sizeBytes: 5, width: null, height: null }],
        }),
      ],
    });
    fireEvent.contextMenu(row());
    fireEvent.pointerDown(row(), { button: 0 });
    act(() => void vi.advanceTimersByTime(400));
    expect(menu()).toBeNull();
  });
});

describe('the conversation scroll', () => {
  const scroller = () => screen.getByTestId('support.scroller');

  it('goes to the quoted message, focuses it and highlights it for 1400 ms', () => {
    show({ feed: [event(1), event(2), event(3, { replyToSeq: 1 })] });
    heights(scroller(), 1000, 200);
    scroller().scrollTop = 800;
    box(scroller(), { left: 0, top: 100, width: 400, height: 200 });
    box(screen.getByTestId('support.event.1'), { left: 0, top: -400, width: 300, height: 40 });
    fireEvent.click(screen.getByRole('button', { name: 'message 1' }));
    const quoted = screen.getByTestId('support.event.1');
    expect(document.activeElement).toBe(quoted);
    expect(quoted.getAttribute('data-highlighted')).toBe('true');
    // The row's middle sits at 800 - 500 + 20 in the feed: centred, the view starts 100 above it.
    act(() => void vi.advanceTimersByTime(400));
    expect(scroller().scrollTop).toBe(220);
    act(() => void vi.advanceTimersByTime(999));
    expect(quoted.getAttribute('data-highlighted')).toBe('true');
    act(() => void vi.advanceTimersByTime(1));
    expect(quoted.hasAttribute('data-highlighted')).toBe(false);
    expect(screen.getByRole('button', { name: 'message 1' }).getAttribute('title')).toBe('Go to the quoted message');
  });

  it('says a quoted message is gone when the feed does not hold it', () => {
    show({ feed: [event(3, { replyToSeq: 1 })] });
    expect(screen.getByText('Message deleted')).toBeTruthy();
    expect(screen.queryByTestId('support.quote')).toBeNull();
  });

  it('glides to the bottom over 180 ms when a message arrives, and keeps the distance when older ones come in above', () => {
    const view = show();
    heights(scroller(), 1000, 200);
    scroller().scrollTop = 800;
    heights(scroller(), 1100, 200);
    view.setState(conversation({ feed: [event(1), event(2), event(3)] }));
    act(() => void vi.advanceTimersByTime(96));
    expect(scroller().scrollTop).toBeGreaterThan(850);
    expect(scroller().scrollTop).toBeLessThan(900);
    act(() => void vi.advanceTimersByTime(200));
    expect(scroller().scrollTop).toBe(900);

    // The user reads 300 px above the bottom when a page of history arrives.
    scroller().scrollTop = 600;
    fireEvent.scroll(scroller());
    heights(scroller(), 1600, 200);
    view.setState(conversation({ feed: [event(-1), event(0), event(1), event(2), event(3)] }));
    act(() => void vi.advanceTimersByTime(300));
    expect(scroller().scrollTop).toBe(1100);
  });

  it('stays at the bottom through a size change while it follows, and not once the user has scrolled up', () => {
    const resized: (() => void)[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          resized.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    show();
    const sizeChanged = () => act(() => resized.forEach((callback) => callback()));
    heights(scroller(), 1000, 200);
    scroller().scrollTop = 795;
    fireEvent.scroll(scroller());
    heights(scroller(), 1300, 200);
    sizeChanged();
    expect(scroller().scrollTop).toBe(1100);
    scroller().scrollTop = 700;
    fireEvent.scroll(scroller());
    heights(scroller(), 1500, 200);
    sizeChanged();
    expect(scroller().scrollTop).toBe(700);
  });

  it('jumps instead of gliding when motion is reduced, and a wheel stops a glide', () => {
    document.documentElement.setAttribute('data-motion', 'reduced');
    const view = show();
    heights(scroller(), 1100, 200);
    scroller().scrollTop = 800;
    view.setState(conversation({ feed: [event(1), event(2), event(3)] }));
    expect(scroller().scrollTop).toBe(900);
    document.documentElement.removeAttribute('data-motion');
    act(() => void vi.advanceTimersByTime(50));
    heights(scroller(), 1200, 200);
    view.setState(conversation({ feed: [event(1), event(2), event(3), event(4)] }));
    act(() => void vi.advanceTimersByTime(48));
    fireEvent.wheel(scroller());
    const stopped = scroller().scrollTop;
    expect(stopped).toBeLessThan(1000);
    act(() => void vi.advanceTimersByTime(300));
    expect(scroller().scrollTop).toBe(stopped);
  });
});

describe('attachment sizes', () => {
  const outgoing = (extra: Partial<SupportOutgoingItem>): SupportOutgoingItem => ({
    localId: 'l1',
    fileName: 'capture.png',
    sizeBytes: 2_400_000,
    localPath: 'l1',
    phase: 'ready',
    failureCode: null,
    attachmentId: 'x',
    journal: null,
    ...extra,
  });

  it.each([
    ['en', 'ready', undefined, '2.4 MB'],
    ['ru', 'ready', undefined, '2,4 МБ'],
    ['en', 'uploading', 0.42, '2.4 MB · Uploading…'],
    ['ru', 'uploading', 0.42, '2,4 МБ · Загрузка…'],
  ] as const)('in %s shows a %s file with its size', (locale, phase, progress, status) => {
    show({ outgoing: [outgoing({ phase, progress, attachmentId: phase === 'ready' ? 'x' : null })] }, locale);
    expect(screen.getByTestId('support.outgoing.status').textContent).toBe(status);
    const bar = screen.queryByRole('progressbar');
    expect(bar?.getAttribute('aria-valuenow') ?? null).toBe(phase === 'uploading' ? '42' : null);
  });

  it('shows an upload that has not reported yet as running, and a failed one with the way to try again', () => {
    show({ outgoing: [outgoing({ phase: 'uploading', attachmentId: null })] });
    expect(screen.getByRole('progressbar', { name: 'Upload of capture.png' }).hasAttribute('aria-valuenow')).toBe(false);
    cleanup();
    const view = show({ outgoing: [outgoing({ phase: 'failed', failureCode: 'blob_unreachable', attachmentId: null, progress: 0.5 })] });
    expect(screen.queryByRole('progressbar')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Upload again' }));
    expect(view.actions).toEqual([{ type: 'support.attachmentRetryRequested', localId: 'l1' }]);
  });

  it.each([
    ['en', [512, 1500, 2_400_000], ['512 bytes', '2 kB', '2.4 MB']],
    ['ru', [512, 1500, 2_400_000], ['512 байт', '2 кБ', '2,4 МБ']],
  ] as const)('in %s shows the sizes of files in the feed', (locale, sizes, shown) => {
    const attachments = sizes.map((sizeBytes, index) => ({
      attachmentId: `a${index}`,
      fileName: `f${index}.txt`,
      contentType: 'text/plain',
      sizeBytes,
      width: null,
      height: null,
    }));
    show({ feed: [event(1, { attachments })] }, locale);
    expect(screen.getAllByTestId('support.attachment.size').map((size) => size.textContent)).toEqual(shown);
  });
});
