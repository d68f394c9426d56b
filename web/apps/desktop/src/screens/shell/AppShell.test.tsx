import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderLive } from '../../../test/live-screen';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { threadView } from '../../../test/support-views';
import { firstScreen } from '../../boot/first-screen';
import { GENERIC_ERROR } from '../../store/app-error';
import { AppShell } from './AppShell';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

const main = (patch: Parameters<typeof stateWith>[0] = {}) =>
  stateWith({ bootstrap: { completed: true }, session: { phase: { kind: 'content' }, isAuthenticated: true }, ...patch });

describe('the application shell', () => {
  it('loading: shows the start-up gate until the start-up completes', () => {
    renderScreen(<AppShell />, { state: stateWith({}) });
    expect(screen.getByTestId('bootstrap')).toBeTruthy();
    expect(screen.queryByRole('tablist')).toBeNull();
  });

  it('error: a failed start-up says so and retries on request', () => {
    const view = renderScreen(<AppShell />, { state: stateWith({ bootstrap: { phase: { kind: 'error', failure: GENERIC_ERROR } } }) });
    expect(screen.getByRole('alert').textContent).toContain('Something went wrong');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(view.types()).toEqual(['bootstrap.retryRequested']);
  });

  // What waits for the first screen (the support chat) must not wait for ever behind the gate, nor start with it.
  it.each([
    ['the sign-in screen', stateWith({ bootstrap: { completed: true }, session: { phase: { kind: 'content' } } }), 'auth.signIn'],
    ['the home screen', main(), 'home'],
  ])('the page counts its first screen shown with %s, not with the start-up gate', async (_name, state, testId) => {
    const shown = vi.spyOn(firstScreen, 'show');
    const gate = renderScreen(<AppShell />, { state: stateWith({}) });
    expect(screen.getByTestId('bootstrap')).toBeTruthy();
    expect(shown).not.toHaveBeenCalled();
    gate.unmount();
    renderScreen(<AppShell />, { state });
    expect(await screen.findByTestId(testId)).toBeTruthy();
    await waitFor(() => expect(shown).toHaveBeenCalled());
    shown.mockRestore();
  });

  it.each([
    ['no thread', [], null, 'Support'],
    ['threads all read', [0, 0], null, 'Support'],
    ['unread messages in two threads', [2, 0, 3], '5', 'Support 5 unread messages'],
  ])(
    'the support tab’s badge with %s: the sum of the threads’ unread counts, shown and said when above 0',
    async (_name, unread, badge, name) => {
      const threads = unread.map((count, index) => threadView(`t${index}`, { unreadCount: count }));
      renderScreen(<AppShell />, { state: main({ support: { threads } }) });
      expect(await screen.findByTestId('home')).toBeTruthy();
      const tabs = screen.getAllByTestId('tab.support');
      expect(tabs.length).toBeGreaterThan(0);
      for (const tab of tabs) expect(tab.querySelector('.ov-nav__badge')?.textContent ?? null).toBe(badge);
      expect(screen.getAllByRole('tab', { name }).length).toBe(tabs.length);
    },
  );

  it('filled: the five tabs select their tab and the home screen shows first', async () => {
    const view = renderScreen(<AppShell />, { state: main() });
    expect(await screen.findByTestId('home')).toBeTruthy();
    const tabs = screen.getAllByRole('tab').map((tab) => tab.textContent);
    expect(tabs).toEqual(['Home', 'Locations', 'Devices', 'Support', 'Settings']);
    fireEvent.click(screen.getByRole('tab', { name: 'Locations' }));
    fireEvent.keyDown(window, { key: '5', code: 'Digit5', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'q', ctrlKey: true });
    expect(view.actions).toEqual([
      { type: 'shell.navigateTo', tab: 'locations' },
      { type: 'shell.navigateTo', tab: 'settings' },
      { type: 'shell.quitRequested' },
    ]);
  });

  it('the window buttons reach the host and the close button hides the window; a maximized window offers to restore', async () => {
    const view = renderLive(<AppShell />, { initial: main() });
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Maximize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(view.log).toEqual(expect.arrayContaining(['windowMinimize', 'windowToggleMaximize', 'windowHide'])));
    act(() => view.store.dispatch({ type: 'shell.windowMaximizedRead', maximized: true }));
    expect(screen.getByRole('button', { name: 'Restore down' })).toBeTruthy();
    view.store.dispose();
  });

  it('the settings tab loads the hub, whose rows open their routes, and a route page goes back', async () => {
    const state = main({ shell: { activeTab: 'settings' } });
    const view = renderScreen(<AppShell />, { state });
    fireEvent.click(await screen.findByRole('button', { name: /Personalization/ }, { timeout: 5000 }));
    expect(view.actions).toEqual([{ type: 'shell.settingsRouteOpened', route: 'personalization' }]);
    view.setState({ ...state, shell: { ...state.shell, settingsRoute: 'personalization' } });
    fireEvent.click(await screen.findByRole('button', { name: 'Back' }, { timeout: 5000 }));
    expect(view.actions[1]).toEqual({ type: 'shell.settingsBackRequested' });
  });

  it('a guest is invited to sign in on the locations tab', async () => {
    const view = renderScreen(<AppShell />, {
      state: main({
        session: { phase: { kind: 'content' }, isAuthenticated: false },
        auth: { access: 'guest' },
        shell: { activeTab: 'locations' },
      }),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Sign in' }));
    expect(view.types()).toEqual(['auth.signInPresented']);
  });
});

describe('the launch reveal', () => {
  const notice = {
    id: 'n1',
    sequence: 1,
    tone: 'info' as const,
    titleKey: 'common.copied',
    messageKey: null,
    safeCode: null,
    actionKey: null,
    action: null,
  };
  const reveal = () => screen.queryByTestId('launch-reveal');

  it('covers the window once per installation; a key ends it', () => {
    vi.useFakeTimers();
    renderScreen(<AppShell reveal />, { state: main() });
    expect(reveal()?.dataset.phase).toBe('showing');
    fireEvent.keyDown(document, { key: 'Escape' });
    act(() => void vi.advanceTimersByTime(600));
    expect(reveal()).toBeNull();
    cleanup();
    renderScreen(<AppShell reveal />, { state: main() });
    expect(reveal()).toBeNull();
  });

  it.each([
    ['without the host', false, main()],
    ['while the window is hidden', true, main({ shell: { windowVisible: false } })],
    ['after a failed start-up', true, stateWith({ bootstrap: { phase: { kind: 'error', failure: GENERIC_ERROR } } })],
  ])('does not play %s', (_case, enabled, state) => {
    renderScreen(<AppShell reveal={enabled} />, { state });
    expect(reveal()).toBeNull();
  });

  // A notice lasts 10 s; the reveal covers for 5.6 s and fades in 0.5 s, and the notice waits for it.
  it.each([
    ['gone after 10.5 s without the reveal', false, 10_500, 0],
    ['still there after 10.5 s under it, gone after 16.5 s', true, 16_500, 10_500],
  ])('a notice is %s', (_case, enabled, gone, kept) => {
    vi.useFakeTimers();
    const view = renderScreen(<AppShell reveal={enabled} />, { state: main({ shell: { notices: [notice] } }) });
    const dismissed = () => view.types().includes('shell.noticeDismissed');
    // In small steps, so that each timer's renders settle before the next one is due.
    const advance = (ms: number) => {
      for (let left = ms; left > 0; left -= 100) act(() => void vi.advanceTimersByTime(Math.min(100, left)));
    };
    advance(kept);
    expect(dismissed()).toBe(false);
    advance(gone - kept);
    expect(dismissed()).toBe(true);
  });
});
