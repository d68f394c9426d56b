import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { recordingHost } from '../../test/fake-host';
import { I18nProvider, useTranslate } from '../i18n';
import { createI18n } from '../i18n/text-set';
import { createAppStore } from '../store/app-store';
import { GENERIC_ERROR } from '../store/app-error';
import { StoreProvider } from '../store/hooks';
import type { Action } from '../store/types';
import { App } from './App';
import { ViewBoundary } from './ViewBoundary';

// Built at run time, so the scan of the source's text keys does not take it for a key of ours.
const missingKey = ['view', 'noSuchText'].join('.');

function BadText() {
  const t = useTranslate();
  return <p>{t(missingKey)}</p>;
}

const broken = vi.hoisted(() => ({ main: false, support: false }));
vi.mock('./MainView', async (original) => {
  const real = await original<typeof import('./MainView')>();
  return { MainView: () => (broken.main ? <BadText /> : <real.MainView />) };
});
vi.mock('./SupportWindowView', async (original) => {
  const real = await original<typeof import('./SupportWindowView')>();
  return { SupportWindowView: (props: { threadId: string }) => (broken.support ? <BadText /> : <real.SupportWindowView {...props} />) };
});

afterEach(() => {
  cleanup();
  broken.main = false;
  broken.support = false;
  vi.restoreAllMocks();
});

function mount(kind: 'main' | 'support') {
  const journalled: unknown[] = [];
  const store = createAppStore({
    host: recordingHost('main').host,
    i18n: createI18n('en'),
    runs: { journal: { 'journal.failed': (effect) => void journalled.push(effect) } },
  });
  const actions: Action[] = [];
  store.subscribeActions((action) => actions.push(action));
  const view = kind === 'support' ? ({ kind, threadId: 'abc' } as const) : ({ kind } as const);
  const i18n = createI18n('en');
  render(<App store={store} i18n={i18n} window={view} />);
  return { actions, journalled };
}

describe('a view that fails to render', () => {
  it.each(['main', 'support'] as const)('shows the %s window a failure text with a reload action and reports it', async (kind) => {
    broken[kind] = true;
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { actions, journalled } = mount(kind);
    // The support window's view loads on demand.
    expect((await screen.findByRole('alert')).textContent).toBe('This window could not be shown.');
    expect(screen.getByRole('button', { name: 'Reload' })).toBeTruthy();
    expect(actions).toContainEqual({ type: 'shell.viewFailed', view: kind, error: GENERIC_ERROR });
    expect(journalled).toContainEqual({
      kind: 'journal.failed',
      source: 'shell.viewFailed',
      safeCode: null,
      messageKey: 'common.error.generic',
    });
    expect(logged.mock.calls.some(([text]) => text === `вид ${kind} не показан`)).toBe(true);
  });

  it('reloads the page from its reload action', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const reload = vi.fn();
    const store = createAppStore({ host: recordingHost('main').host, i18n: createI18n('en') });
    render(
      <StoreProvider store={store}>
        <I18nProvider i18n={createI18n('en')} locale="en">
          <ViewBoundary view="main" reload={reload}>
            <BadText />
          </ViewBoundary>
        </I18nProvider>
      </StoreProvider>,
    );
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Reload' })));
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
