import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../../../test/feature-texts';
import { renderScreen } from '../../../../test/screen-harness';
import { stateWith } from '../../../../test/store-harness';
import { initialNotifications, localizedText, type NoticeItem } from '../../../store/slices/notifications';
import { boardDays, dayHeading } from './board-entries';
import { NotificationsBoard } from './NotificationsBoard';

afterEach(cleanup);

const noon = (day: number) => new Date(2026, 11, day, 12, 0).getTime();
const item = (id: string, day: number, title: Record<string, string> = { en: `Title ${id}` }): NoticeItem => ({
  id,
  audience: 'all',
  title,
  body: { en: `Body ${id}` },
  publishedAtUnixMs: noon(day),
});

describe('the notifications board', () => {
  it('texts fall back from the locale to its language, then English, then the first in order', () => {
    const only = { de: 'Hallo', fr: 'Salut' };
    expect([localizedText(only, 'fr-CA'), localizedText(only, 'ru'), localizedText({ EN: 'Hi', ru: 'Привет' }, 'es')]).toEqual([
      'Salut',
      'Hallo',
      'Hi',
    ]);
  });

  it('an update whose receipt is for an older version is listed as undated, after the dated days', () => {
    const slice = {
      ...initialNotifications,
      items: [item('a', 18), item('b', 19), item('c', 19)],
      updateReceipt: { version: '2.0.0', at: noon(19) },
    };
    const days = boardDays(slice, '2.1.0');
    expect(days.map((day) => [day.day === null ? null : new Date(day.day).getDate(), day.entries.map((entry) => entry.key)])).toEqual([
      [19, ['b', 'c']],
      [18, ['a']],
      [null, ['update.2.1.0']],
    ]);
    expect(boardDays({ ...slice, updateReceipt: { version: '2.1.0', at: noon(20) } }, '2.1.0')[0]!.entries[0]!.key).toBe('update.2.1.0');
  });

  it('heads the days as today and yesterday with the date, and the year only when not this one', () => {
    const now = noon(19);
    expect(dayHeading(new Date(2026, 11, 19).getTime(), now, 'en')).toEqual({ key: 'common.today', date: 'December 19' });
    expect(dayHeading(new Date(2026, 11, 18).getTime(), now, 'en').key).toBe('common.yesterday');
    expect(dayHeading(new Date(2025, 11, 18).getTime(), now, 'en')).toEqual({ key: null, date: 'December 18, 2025' });
  });

  it('opens an unread announcement, marks the update read, and leaves a read one as text', () => {
    const notifications = { ...initialNotifications, fetchedAtUnixMs: noon(19), items: [item('a', 19), item('b', 18)], readIds: ['b'] };
    const view = renderScreen(
      <NotificationsBoard testId="settings.notifications" tab="settings" onBack={() => {}} now={() => noon(19)} />,
      {
        state: stateWith({ notifications, update: { phase: 'available', version: '2.1.0' }, shell: { activeTab: 'settings' } }),
      },
    );
    expect(view.actions).toEqual([{ type: 'notifications.updateRead', version: '2.1.0' }]);
    expect(screen.getByText('Notifications, 1 unread')).toBeTruthy();
    fireEvent.click(screen.getByTestId('notifications.item.a'));
    expect(screen.queryByTestId('notifications.item.b')).toBeNull();
    fireEvent.click(screen.getByTestId('notifications.update.open'));
    expect(view.actions.slice(1)).toEqual([{ type: 'notifications.opened', id: 'a' }, { type: 'update.offerRequested' }]);
  });

  it.each([
    ['unavailable', { supported: false }, 'Notifications are unavailable'],
    ['empty', { fetchedAtUnixMs: 1 }, 'Nothing new'],
    ['failed before any load', { loadFailed: true }, 'Notifications did not load'],
  ])('%s says so', (_, patch, text) => {
    renderScreen(<NotificationsBoard testId="settings.notifications" tab="settings" onBack={() => {}} />, {
      state: stateWith({ notifications: patch }),
    });
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('over the home screen, tells the store while it is in sight', () => {
    const state = stateWith({ shell: { activeTab: 'home' } });
    const view = renderScreen(<NotificationsBoard testId="home.notifications.board" tab="home" onBack={() => {}} />, { state });
    expect(view.actions).toEqual([{ type: 'notifications.boardShown', shown: true }]);
    view.setState({ ...state, shell: { ...state.shell, activeTab: 'settings' } });
    expect(view.actions).toEqual([
      { type: 'notifications.boardShown', shown: true },
      { type: 'notifications.boardShown', shown: false },
    ]);
  });

  it('marks the update read only while its own tab is the active one', () => {
    const state = stateWith({ update: { phase: 'available', version: '2.1.0' }, shell: { activeTab: 'locations' } });
    const view = renderScreen(<NotificationsBoard testId="home.notifications.board" tab="home" onBack={() => {}} />, { state });
    expect(view.actions).toEqual([]);
    view.setState({ ...state, shell: { ...state.shell, activeTab: 'home' } });
    expect(view.actions).toContainEqual({ type: 'notifications.updateRead', version: '2.1.0' });
  });
});
