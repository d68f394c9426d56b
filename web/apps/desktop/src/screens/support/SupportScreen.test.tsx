import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import type { SupportSlice } from '../../store/slices/support';
import type { SupportThreadView } from '../../support/view';
import { feedItem, threadView } from '../../../test/support-views';
import { SupportScreen } from './SupportScreen';

afterEach(cleanup);

const T1 = '11111111-1111-4111-8111-111111111111';
const thread = (extra: Partial<SupportThreadView> = {}) => threadView(T1, { subject: 'VPN', preview: 'Hello', ...extra });
const signedIn = { session: { isAuthenticated: true }, auth: { access: 'account' as const } };
const show = (support: Partial<SupportSlice>, locale: 'en' | 'ru' = 'en') =>
  renderScreen(<SupportScreen />, {
    locale,
    state: stateWith({ ...signedIn, settings: { locale }, support: { connection: 'live', ...support } }),
  });

describe('the support tab', () => {
  it('shows "99+" for a thread with 120 unread messages and opens it on a press', () => {
    const view = show({ threads: [thread({ unreadCount: 120 })] });
    expect(screen.getByTestId('support.thread.unread').querySelector('[aria-hidden="true"]')?.textContent).toBe('99+');
    fireEvent.click(screen.getByTestId(`support.thread.${T1}`));
    expect(view.actions).toEqual([{ type: 'support.threadSelected', threadId: T1 }]);
    fireEvent.contextMenu(screen.getByTestId(`support.thread.${T1}`));
    expect(screen.getByRole('menuitem').textContent).toBe('Copy ticket number');
  });

  it('sends on Enter, breaks the line with Shift, and ignores Enter while an input method composes', () => {
    const view = show({ threads: [thread()], selectedThreadId: T1, draft: 'hi' });
    const field = screen.getByTestId('support.draft');
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(field, { key: 'Enter', isComposing: true });
    expect(view.types()).toEqual([]);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(view.types()).toEqual(['support.sendRequested']);
  });

  it('heads the new request’s attachments, with their count out of the limit once any are attached', () => {
    const file = {
      localId: 'l1',
      fileName: 'a.png',
      sizeBytes: 10,
      localPath: 'mem:1',
      phase: 'held' as const,
      failureCode: null,
      attachmentId: null,
      journal: null,
    };
    show({ composingNewThread: true });
    expect(screen.getByTestId('support.attachments.title').textContent).toBe('Attachments');
    cleanup();
    show({ composingNewThread: true, outgoing: [file] });
    expect(screen.getByTestId('support.attachments.title').textContent).toMatch(/^Attachments 1\/\d+$/);
  });

  it('counts the characters left from 200 on, never below 0', () => {
    show({ threads: [thread()], selectedThreadId: T1, draft: 'x'.repeat(3799) });
    expect(screen.queryByTestId('support.counter')).toBeNull();
    cleanup();
    show({ threads: [thread()], selectedThreadId: T1, draft: 'x'.repeat(3800) });
    expect(screen.getByTestId('support.counter').textContent).toBe('200 characters left');
    cleanup();
    show({ threads: [thread()], selectedThreadId: T1, draft: 'x'.repeat(4100) });
    expect(screen.getByTestId('support.counter').textContent).toBe('0 characters left');
  });

  it('hides an event that only changed the status, and offers to detach the conversation', () => {
    const feed = [
      feedItem(1, { side: 'mine', body: 'Help', createdAt: '2026-01-01T00:00:00Z' }),
      feedItem(2, { side: 'system', body: '', createdAt: '2026-01-01T00:00:01Z', systemKind: 'status_changed' }),
    ];
    const view = show({ threads: [thread()], selectedThreadId: T1, feed });
    expect(screen.getAllByTestId(/^support\.event\.\d+$/)).toHaveLength(1);
    expect(screen.getByRole('separator').textContent).toBe('January 1');
    fireEvent.click(screen.getByTestId('support.detach'));
    expect(view.actions).toEqual([{ type: 'shell.supportWindowRequested', threadId: T1 }]);
  });

  it('opens a message menu from the keyboard that quotes the message, and says until when support is restricted', () => {
    const feed = [feedItem(4, { side: 'operator', body: 'Try again', createdAt: '2026-01-01T00:00:00Z' })];
    const view = show({ threads: [thread()], selectedThreadId: T1, feed });
    fireEvent.keyDown(screen.getByTestId('support.event.4'), { key: 'Enter' });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Reply' }));
    expect(view.actions).toEqual([{ type: 'support.replyToSelected', seq: 4 }]);
    expect(screen.queryByTestId('support.event.menu')).toBeNull();
    cleanup();
    show({ threads: [thread()], selectedThreadId: T1, feed, restriction: { reason: 'flood', until: 'soon' } });
    expect(screen.getByText('Too many messages in a row. Until soon the conversation is read-only.')).toBeTruthy();
  });

  it('offers the first ticket on an empty list and says when support is unavailable', () => {
    const view = show({ threads: [] });
    fireEvent.click(screen.getByTestId('support.intro.empty.action'));
    expect(view.actions).toEqual([{ type: 'support.newThreadToggled', composing: true }]);
    cleanup();
    show({ available: false, connection: 'unavailable' });
    expect(screen.getByText('Support is currently unavailable')).toBeTruthy();
  });
});

describe('the list of tickets', () => {
  const T2 = '22222222-2222-4222-8222-222222222222';
  const T3 = '33333333-3333-4333-8333-333333333333';
  const T4 = '44444444-4444-4444-8444-444444444444';
  afterEach(() => vi.useRealTimers());

  it('puts open tickets first and the latest first, with the time of today as hour and minute and older ones as a date', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 4, 20, 18, 0));
    const local = (day: number, hour: number, minute: number) => new Date(2026, 4, day, hour, minute).toISOString();
    show({
      threads: [
        thread({ threadId: T1, subject: 'Older', lastEventAt: local(3, 9, 5) }),
        thread({ threadId: T2, subject: 'Closed', lastEventAt: local(20, 17, 0), isOpen: false, unreadCount: 4 }),
        thread({ threadId: T3, subject: 'No time', lastEventAt: 'soon' }),
        thread({ threadId: T4, subject: 'Today', lastEventAt: local(20, 9, 5) }),
      ],
    });
    const rows = screen.getAllByRole('button', { name: /Ticket/ });
    expect(rows.map((row) => row.querySelector('.ov-support__thread-subject')?.textContent)).toEqual([
      'Today',
      'Older',
      'No time',
      'Closed',
    ]);
    expect(screen.getAllByTestId('support.thread.time').map((time) => time.textContent)).toEqual(['09:05 AM', 'May 3', '', '05:00 PM']);
    expect(screen.getByTestId('support.thread.closed').textContent).toBe('Closed');
    expect(screen.queryByTestId('support.thread.unread')).toBeNull();
  });

  it.each([
    ['en', 1, '1', '1 unread message'],
    ['en', 120, '99+', '120 unread messages'],
    ['ru', 1, '1', '1 непрочитанное сообщение'],
    ['ru', 3, '3', '3 непрочитанных сообщения'],
    ['ru', 11, '11', '11 непрочитанных сообщений'],
    ['ru', 21, '21', '21 непрочитанное сообщение'],
  ] as const)('in %s shows %i unread as "%s" and reads it out as "%s"', (locale, count, badge, spoken) => {
    show({ threads: [thread({ unreadCount: count })] }, locale);
    const unread = screen.getByTestId('support.thread.unread');
    expect(unread.querySelector('[aria-hidden="true"]')?.textContent).toBe(badge);
    expect(screen.getByRole('button', { name: new RegExp(spoken) })).toBeTruthy();
  });
});

describe('the photo viewer', () => {
  const photo = feedItem(7, {
    side: 'operator',
    body: '',
    createdAt: '2026-01-01T00:00:00Z',
    attachments: [{ attachmentId: 'a1', fileName: 'screen.png', contentType: 'image/png', sizeBytes: 2048, width: 800, height: 600 }],
  });
  const conversation = (images: SupportSlice['images'] = {}) =>
    stateWith({ ...signedIn, support: { connection: 'live', threads: [thread()], selectedThreadId: T1, feed: [photo], images } });

  it('opens from the preview, shows the photo once it is ready, and gives the focus back on Escape', () => {
    const view = renderScreen(<SupportScreen />, { state: conversation() });
    const preview = screen.getByRole('button', { name: 'screen.png' });
    preview.focus();
    fireEvent.click(preview);
    expect(view.actions).toEqual([{ type: 'support.attachmentOpenRequested', attachmentId: 'a1' }]);
    const dialog = screen.getByRole('dialog', { name: 'screen.png' });
    expect(screen.getByTestId('support.viewer.status').textContent).toBe('Preparing the photo…');
    expect(dialog.contains(document.activeElement)).toBe(true);
    view.setState(conversation({ a1: { phase: 'ready', localPath: 'blob:photo' } }));
    expect(screen.getByRole('img', { name: 'screen.png' }).getAttribute('src')).toBe('blob:photo');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Download' }));
    expect(view.actions.at(-1)).toEqual({ type: 'support.attachmentSaveRequested', attachmentId: 'a1' });
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(preview);
  });

  it('says when the photo failed, closes with its button, and reports a preview that does not display', () => {
    const view = renderScreen(<SupportScreen />, { state: conversation({ a1: { phase: 'failed', localPath: null } }) });
    fireEvent.click(screen.getByRole('button', { name: 'screen.png' }));
    expect(screen.getByTestId('support.viewer.status').textContent).toBe('The photo did not upload');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    cleanup();
    const shown = renderScreen(<SupportScreen />, { state: conversation({ a1: { phase: 'ready', localPath: 'blob:gone' } }) });
    const image = screen.getByTestId('support.attachment.a1').querySelector('img');
    if (image) fireEvent.error(image);
    expect(shown.actions).toEqual([{ type: 'support.attachmentFetchFailed', attachmentId: 'a1' }]);
    expect(view.actions).toEqual([{ type: 'support.attachmentOpenRequested', attachmentId: 'a1' }]);
  });

  it('leaves Enter on an attachment button to that button instead of opening the message menu', () => {
    renderScreen(<SupportScreen />, { state: conversation() });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Download' }), { key: 'Enter' });
    expect(screen.queryByTestId('support.event.menu')).toBeNull();
    fireEvent.keyDown(screen.getByTestId('support.event.7'), { key: 'Enter' });
    expect(screen.getByTestId('support.event.menu')).toBeTruthy();
  });
});

describe('the attach control of a conversation', () => {
  const open = (support: Partial<SupportSlice>) => show({ threads: [thread()], selectedThreadId: T1, ...support });

  it('is a plain file button while the journal is unknown or empty', () => {
    for (const journals of [null, { vpn: 0, proxy: 0, general: 0 }]) {
      const view = open({ journals });
      fireEvent.click(screen.getByRole('button', { name: 'Attach a file' }));
      expect(view.actions).toEqual([{ type: 'support.attachRequested' }]);
      expect(screen.queryByRole('menu')).toBeNull();
      cleanup();
    }
  });

  it.each([
    ['both routes', { vpn: 2, proxy: 1, general: 3 }, ['File', 'VPN log · Entries: 5', 'Proxy log · Entries: 4']],
    ['only general records', { vpn: 0, proxy: 0, general: 3 }, ['File', 'Service log · Entries: 3']],
  ])('offers a file or the journal scopes with %s', (_, journals, labels) => {
    open({ journals });
    fireEvent.click(screen.getByRole('button', { name: 'Attach a file' }));
    const menu = screen.getByRole('menu', { name: 'Attach a file' });
    expect(within(menu).getByText('Log for support')).toBeTruthy();
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((item) => item.textContent),
    ).toEqual(labels);
  });

  it('attaches a scope once and leaves the menu', () => {
    const attached = {
      localId: 'l1',
      fileName: 'ortavo-vpn-journal-2026-01-01.txt',
      sizeBytes: 10,
      localPath: 'mem:1',
      phase: 'ready' as const,
      failureCode: null,
      attachmentId: 'x',
      journal: 'vpn' as const,
    };
    const view = open({ journals: { vpn: 2, proxy: 1, general: 0 }, outgoing: [attached] });
    fireEvent.click(screen.getByRole('button', { name: 'Attach a file' }));
    expect(screen.getByRole('menuitem', { name: 'VPN log · Entries: 2' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Proxy log · Entries: 1' }));
    expect(view.actions).toEqual([{ type: 'support.journalAttachRequested', journal: 'proxy' }]);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
