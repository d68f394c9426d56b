import { afterEach, describe, expect, it, vi } from 'vitest';
import { createI18n } from '../i18n/text-set';
import { HostError } from '../host/host-error';
import type { HostAdapter } from '../host/adapter';
import { recordingHost } from '../../test/fake-host';
import { createAppStore, type AppStore } from './app-store';
import { initialAppState } from './state';

// The loads the engine link asks for as soon as it is up are held from the start: the modules of the features'
// other effects load with their first use, which a start never makes.
const asked = vi.hoisted(() => [] as string[]);
vi.mock('./effects/proxy', () => {
  asked.push('proxy');
  throw new Error('the proxy effects are not for the start');
});
vi.mock('./effects/own-server', () => {
  asked.push('own-server');
  throw new Error('the own-server effects are not for the start');
});
vi.mock('./effects/split-tunnel', () => {
  asked.push('split-tunnel');
  throw new Error('the split-tunnel effects are not for the start');
});

const ANSWERS: Record<string, Record<string, unknown>> = {
  'proxy.list': { proxies: [] },
  'proxy.journal': { proxyJournal: [] },
  'ownserver.list': { servers: [] },
  'splittunnel.get': { splitTunnel: null, configs: [], assignments: [] },
};

let store: AppStore | null = null;
afterEach(() => store?.dispose());

describe('a ready link at start', () => {
  it('loads the proxy list and journal, the own servers and the split-tunnel state without the features’ effect modules', async () => {
    const ops: string[] = [];
    const ipcCall: HostAdapter['ipcCall'] = async (op) => {
      ops.push(op);
      if (Object.hasOwn(ANSWERS, op)) return ANSWERS[op]!;
      throw new HostError('E_UNKNOWN_OP', 'unknown', op);
    };
    const failed: string[] = [];
    const fake = recordingHost('main', {
      ipcCall,
      journalWrite: async () => {},
      trayUpdate: async () => {},
      serviceHello: async () => null,
    });
    const initial = initialAppState();
    store = createAppStore({
      initial: { ...initial, splitTunnel: { ...initial.splitTunnel, engineSupported: true, featureAvailable: true } },
      host: fake.host,
      i18n: createI18n('en'),
      receiptStorage: null,
      runs: { tray: { 'tray.update': () => {} } },
      onEffectFailed: (effect, error) => failed.push(`${effect.kind}: ${(error as Error).message}`),
    });
    const types: string[] = [];
    store.subscribeActions((action) => types.push(action.type));
    store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    // The proxy screen's refresh reads the list and the journal, as the engine's word on a changed list does.
    store.dispatch({ type: 'proxy.refreshRequested' });
    await vi.waitFor(() =>
      expect(types).toEqual(expect.arrayContaining(['proxy.loaded', 'proxy.journalLoaded', 'ownServers.loaded', 'splitTunnel.loaded'])),
    );
    expect(ops).toEqual(expect.arrayContaining(['proxy.list', 'proxy.journal', 'ownserver.list', 'splittunnel.get']));
    expect(failed).toEqual([]);
    expect(asked).toEqual([]);
  });
});
