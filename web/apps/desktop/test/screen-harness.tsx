import { act, render } from '@testing-library/react';
import type { ReactNode } from 'react';
import type { HostAdapter } from '../src/host/adapter';
import { I18nProvider } from '../src/i18n';
import { createI18n } from '../src/i18n/text-set';
import type { AppStore } from '../src/store/app-store';
import { StoreProvider } from '../src/store/hooks';
import type { AppState } from '../src/store/state';
import type { Action } from '../src/store/types';
import { recordingHost } from './fake-host';

/**
 * Renders a screen over a store that holds `state` as it is and only records what the screen dispatches, so a
 * test reads exactly the actions a person's press caused.
 */
export function renderScreen(ui: ReactNode, options: { state: AppState; host?: Partial<HostAdapter>; locale?: 'en' | 'ru' }) {
  let current = options.state;
  const listeners = new Set<(state: AppState) => void>();
  const actions: Action[] = [];
  const store: AppStore = {
    getState: () => current,
    dispatch: (action) => void actions.push(action),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    subscribeActions: () => () => {},
    dispose: () => {},
  };
  const fake = recordingHost('main', options.host as never);
  const locale = options.locale ?? 'en';
  const view = render(
    <StoreProvider store={store}>
      <I18nProvider i18n={createI18n(locale)} locale={locale}>
        {ui}
      </I18nProvider>
    </StoreProvider>,
  );
  const setState = (next: AppState) =>
    act(() => {
      current = next;
      for (const listener of listeners) listener(next);
    });
  return { ...view, actions, types: () => actions.map((action) => action.type), setState, log: fake.log };
}
