import type { HostAdapter } from '../host/adapter';
import type { I18n } from '../i18n';
import { GENERIC_ERROR } from './app-error';
import { createStore, type Store } from './core';
import { isBackgroundKind } from './effects/background';
import type { EffectContext } from './effects/context';
import { accountRuns } from './effects/account';
import { createApiRuns } from './effects/api';
import { createAuthRuns } from './effects/auth';
import { createHandlers, mergeRuns, type DomainRuns } from './effects/handlers';
import { ipcRuns } from './effects/ipc';
import { createLogsRuns, journalRuns } from './effects/logs';
import { createOwnServerLoadRuns } from './effects/own-server-load';
import { persistRuns } from './effects/persist';
import { createProxyLoadRuns } from './effects/proxy-load';
import { splitTunnelLoadRuns } from './effects/split-tunnel-load';
import type { SupportRuns } from './effects/support';
import { trayRuns } from './effects/tray';
import { windowRuns } from './effects/window';
import { clearSecrets } from './secret-channel';
import { initialAppState, type AppState } from './state';
import type { Action, Effect } from './types';
import { startBootstrapRetry } from './watchers/bootstrap-retry';
import { startLanguageApplied } from './watchers/language-applied';
import { startOwnServersScreen } from './watchers/own-servers-screen';
import { startReleaseReceipt, type ReceiptStorage } from './watchers/release-receipt';
import { startStatusPoller } from './watchers/status-poller';
import type { Watcher } from './watchers/watcher';

export type AppStore = Store<AppState>;

export interface AppStoreOptions {
  host: HostAdapter;
  i18n: I18n;
  now?: () => number;
  supportThreadId?: string;
  wait?: (ms: number) => Promise<void>;
  initial?: AppState;
  onEffectFailed?: (effect: Effect, error: unknown) => void;
  /** Whether the system's colour scheme is dark, for what the tray shows. */
  prefersDark?: () => boolean;
  /** Called when a reducer threw on an action, which is then dropped. */
  onActionFailed?: (action: Action, error: unknown) => void;
  /** Runs that replace, kind by kind, those the store's own modules supply. */
  runs?: DomainRuns;
  /** The modules of the domains that otherwise load with their first effect, given at once (tests). */
  preloaded?: DomainModules;
  /** Where the release receipt is kept; the page's local storage by default. */
  receiptStorage?: ReceiptStorage | null;
  /** What the support chat's module waits for before it loads: the main window's first screen shown, whose
   *  first frame needs none of it. Its effects queue meanwhile, in order. Not given, it loads with its first effect. */
  afterFirstScreen?: Promise<void>;
}

/** The effect modules that the first screens never need. */
export interface DomainModules {
  readonly support: typeof import('./effects/support');
  readonly proxy: typeof import('./effects/proxy');
  readonly splitTunnel: typeof import('./effects/split-tunnel');
  readonly ownServer: typeof import('./effects/own-server');
}

const timerWait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createAppStore(options: AppStoreOptions): AppStore {
  let store: AppStore | null = null;
  const preloaded = options.preloaded;
  let support: SupportRuns | null = preloaded ? preloaded.support.createSupportRuns() : null;
  let disposed = false;
  const context: EffectContext = {
    host: options.host,
    getState: () => {
      if (!store) throw new Error('getState до создания store');
      return store.getState();
    },
    i18n: () => options.i18n,
    now: options.now ?? (() => Date.now()),
    wait: options.wait ?? timerWait,
    ...(options.prefersDark ? { prefersDark: options.prefersDark } : {}),
    ...(options.supportThreadId !== undefined ? { supportThreadId: options.supportThreadId } : {}),
  };

  const core = createStore(options.initial ?? initialAppState(), {
    handlers: createHandlers(
      context,
      mergeRuns(
        {
          persist: persistRuns,
          ipc: ipcRuns,
          api: createApiRuns(),
          logs: createLogsRuns(),
          auth: createAuthRuns(),
          account: accountRuns,
          journal: journalRuns,
          tray: trayRuns,
          window: windowRuns,
          splitTunnel: splitTunnelLoadRuns,
          proxy: createProxyLoadRuns(),
          ownServer: createOwnServerLoadRuns(),
          ...(preloaded
            ? {
                support: support!.runs,
                proxy: preloaded.proxy.createProxyRuns(),
                splitTunnel: preloaded.splitTunnel.createSplitTunnelRuns(),
                ownServer: preloaded.ownServer.createOwnServerRuns(),
              }
            : {}),
        },
        options.runs ?? {},
      ),
      // The first screens use none of these (the loads the engine link asks for aside, held above): each domain's module
      // loads with its first effect.
      preloaded
        ? {}
        : {
            support: () =>
              (options.afterFirstScreen ?? Promise.resolve())
                .then(() => import('./effects/support'))
                .then((module) => {
                  support = module.createSupportRuns();
                  if (disposed) support.dispose();
                  return support.runs;
                }),
            proxy: () => import('./effects/proxy').then((module) => module.createProxyRuns()),
            splitTunnel: () => import('./effects/split-tunnel').then((module) => module.createSplitTunnelRuns()),
            ownServer: () => import('./effects/own-server').then((module) => module.createOwnServerRuns()),
          },
    ),
    onEffectFailed(effect, error) {
      options.onEffectFailed?.(effect, error);
      // A journal failure is never reported again, so the journal cannot feed on itself.
      if (effect.kind.startsWith('journal.')) return;
      if (isBackgroundKind(effect.kind)) {
        core.dispatch({ type: 'shell.backgroundFailed', effect: effect.kind, error: GENERIC_ERROR });
      } else {
        core.dispatch({ type: 'shell.effectFailed', error: GENERIC_ERROR });
      }
    },
    onActionFailed(action, error) {
      options.onActionFailed?.(action, error);
      // Journalled as a background failure named after the dropped action; one that fails itself is not
      // reported again, so a broken report cannot feed on itself.
      if (action.type === 'shell.backgroundFailed') return;
      const source = typeof action.type === 'string' ? action.type : 'unknown';
      core.dispatch({ type: 'shell.backgroundFailed', effect: source, error: GENERIC_ERROR });
    },
  });
  store = core;

  // They stop in the reverse order: the own-server screen follower first, the status poller last.
  const watchers: Watcher[] = [
    startStatusPoller(core, context),
    startBootstrapRetry(core),
    startReleaseReceipt(core, context.now, options.receiptStorage),
    startLanguageApplied(core, options.i18n),
    startOwnServersScreen(core),
  ];

  return {
    ...core,
    dispose() {
      for (const watcher of [...watchers].reverse()) watcher.stop();
      disposed = true;
      support?.dispose();
      clearSecrets();
      core.dispose();
    },
  };
}
