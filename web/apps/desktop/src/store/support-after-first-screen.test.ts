import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from '../i18n/text-set';
import { recordingHost } from '../../test/fake-host';
import { createAppStore, type AppStore } from './app-store';
import type { Effect } from './types';

// The support chat's module, standing in: it records when it is loaded and which effects it runs, in order.
const record = vi.hoisted(() => ({ loaded: 0, ran: [] as string[] }));
vi.mock('./effects/support', () => {
  record.loaded += 1;
  const run = (effect: Effect) => void record.ran.push(effect.kind);
  return {
    createSupportRuns: () => ({
      runs: { 'support.activate': run, 'support.typing': run, 'support.deactivate': run },
      dispose: () => {},
    }),
  };
});

let store: AppStore | null = null;
afterEach(() => store?.dispose());

describe('the support chat on the main window', () => {
  it('loads once the first screen is shown, and runs what was asked of it meanwhile, all of it and in order', async () => {
    let show = () => {};
    const afterFirstScreen = new Promise<void>((resolve) => (show = resolve));
    const failed: string[] = [];
    const fake = recordingHost('main', { ipcCall: async () => ({}), journalWrite: async () => {}, trayUpdate: async () => {} });
    store = createAppStore({
      host: fake.host,
      i18n: createI18n('en'),
      receiptStorage: null,
      afterFirstScreen,
      onEffectFailed: (effect, error) => failed.push(`${effect.kind}: ${(error as Error).message}`),
    });
    // Signed in, the chat is asked to connect; the person starts typing; then the chat becomes unavailable.
    store.dispatch({ type: 'session.established', accountLabel: 'acct-1', enrollmentProblem: null });
    store.dispatch({ type: 'support.draftChanged', text: 'Hello' });
    store.dispatch({ type: 'support.unavailable' });
    await vi.dynamicImportSettled();
    expect(record).toEqual({ loaded: 0, ran: [] });

    show();
    await vi.waitFor(() => expect(record.ran).toEqual(['support.activate', 'support.typing', 'support.deactivate']));
    expect(record.loaded).toBe(1);
    expect(failed.filter((line) => line.startsWith('support.'))).toEqual([]);
  });
});
