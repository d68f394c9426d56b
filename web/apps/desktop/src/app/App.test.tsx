import { act, cleanup, render, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { recordingHost } from '../../test/fake-host';
import { createI18n } from '../i18n/text-set';
import { createAppStore } from '../store/app-store';
import { StoreProvider, useDispatch, useSelector, useStore } from '../store/hooks';
import { initialAppState, type AppState } from '../store/state';
import { App } from './App';

afterEach(cleanup);

function appStore(patch: Partial<AppState['settings']> = {}) {
  const initial = initialAppState();
  return createAppStore({
    host: recordingHost('main').host,
    i18n: createI18n('ru'),
    initial: { ...initial, settings: { ...initial.settings, ...patch } },
  });
}

describe('App', () => {
  it('shows the support view for a support window and the shell otherwise', async () => {
    const i18n = createI18n('ru');
    const support = render(<App store={appStore()} i18n={i18n} window={{ kind: 'support', threadId: 'abc' }} />);
    // The support window's view loads on demand.
    await waitFor(() => expect(support.container.querySelector('[data-view="support"]')?.getAttribute('data-thread-id')).toBe('abc'));
    cleanup();
    const main = render(<App store={appStore()} i18n={i18n} window={{ kind: 'main' }} />);
    expect(main.container.querySelector('[data-view="main"]')).not.toBeNull();
  });

  it('keeps the document language, theme and motion in step with the settings', async () => {
    const store = appStore({ locale: 'en', theme: 'dark', stillness: true });
    const i18n = createI18n('ru');
    await act(async () => {
      render(<App store={store} i18n={i18n} window={{ kind: 'main' }} />);
    });
    const root = document.documentElement;
    expect([root.lang, root.getAttribute('data-theme'), root.getAttribute('data-motion')]).toEqual(['en', 'dark', 'reduced']);
  });
});

describe('view hooks', () => {
  it.each<[string, () => unknown, string]>([
    ['useStore', () => useStore(), 'useStore вне StoreProvider'],
    ['useDispatch', () => useDispatch(), 'useStore вне StoreProvider'],
  ])('%s outside its provider fails', (_name, hook, message) => {
    expect(() => renderHook(hook)).toThrow(message);
  });

  it('computes a selection again only when the state changed', () => {
    const store = appStore();
    let runs = 0;
    const selectTab = (state: AppState) => {
      runs += 1;
      return state.shell.activeTab;
    };
    const { result } = renderHook(() => useSelector(selectTab), {
      wrapper: ({ children }) => <StoreProvider store={store}>{children}</StoreProvider>,
    });
    expect(result.current).toBe('home');
    const settled = runs;
    act(() => store.dispatch({ type: 'shell.locationPickerDismissed' }));
    expect(runs).toBe(settled);
    act(() => store.dispatch({ type: 'shell.windowFocusChanged', focused: true }));
    expect(result.current).toBe('home');
    act(() => store.dispatch({ type: 'shell.settingsRouteOpened', route: 'privacy' }));
    expect(result.current).toBe('settings');
  });
});
