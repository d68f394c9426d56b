import type { HostAdapter, PowerStatus, UiSettingsRecord } from '../host/adapter';
import type { AppStore } from '../store/app-store';
import { engineEventActions, trayCommandActions } from '../store/events';
import { nonEmpty } from '../store/records/values';
import type { Action } from '../store/types';
import { startBootWatchers } from '../store/watchers';
import { readSystemAppearance, watchSystemAppearance, type SystemAppearance } from '../design/appearance';
import { deepLinkActions, linkState, powerAction, settingsActions, systemAppearanceActions } from './mappings';

export interface BootOptions {
  host: HostAdapter;
  store: AppStore;
  nativeMainWindow: boolean;
  systemLanguage?: string | null;
  systemAppearance?: SystemAppearance;
  /** The page's window, for its focus events. */
  view?: Window;
}

const SYSTEM_PROXY_MESSAGES = new Set(['systemProxy.applyFailed', 'systemProxy.restoreFailed', 'systemProxy.externalChange']);

async function orNull<T>(call: () => Promise<T>): Promise<T | null> {
  try {
    return await call();
  } catch {
    return null;
  }
}

/**
 * Fills the store from the host and connects the host's events to it, one step after the other. No failed read
 * stops it; only failing to register a listener or to subscribe rejects. Resolves to the remover of everything
 * it installed, which removes them in installation order.
 */
export async function boot(options: BootOptions): Promise<() => void> {
  const { host, store } = options;
  const view = options.view ?? window;
  const dispatchAll = (actions: readonly Action[]) => {
    for (const action of actions) store.dispatch(action);
  };
  const removers: (() => void)[] = [];
  const remove = () => {
    for (const remover of removers) remover();
  };

  const systemLanguage = options.systemLanguage !== undefined ? options.systemLanguage : view.navigator?.language || null;

  // Only a version text is one: anything else would be announced, shown and written back as the last run's.
  const version = nonEmpty(await orNull(() => host.appVersion()));
  if (version) store.dispatch({ type: 'settings.appVersionChanged', version });

  const stored: UiSettingsRecord | null = await orNull(() => host.settingsGet());
  if (stored) dispatchAll(settingsActions(stored, systemLanguage));

  const isMain = options.nativeMainWindow && host.windowLabel() === 'main';

  removers.push(...startBootWatchers(store, isMain && stored?.connectOnLaunch === true));

  if (version) {
    const lastRun = stored?.lastRunVersion;
    if (typeof lastRun === 'string' && lastRun !== version) store.dispatch({ type: 'update.installed', version });
    if (lastRun !== version) await orNull(() => host.settingsSet({ lastRunVersion: version }));
  }

  dispatchAll(systemAppearanceActions(options.systemAppearance ?? readSystemAppearance()));
  removers.push(watchSystemAppearance((appearance) => dispatchAll(systemAppearanceActions(appearance))));

  const readPower = async () => {
    const status: PowerStatus | null = await orNull(() => host.powerStatus());
    store.dispatch(powerAction(status));
  };
  await readPower();
  const onFocusPower = () => void readPower();
  view.addEventListener('focus', onFocusPower);
  removers.push(() => view.removeEventListener('focus', onFocusPower));

  try {
    removers.push(
      await host.onSystemProxyError((payload) => {
        if (payload?.code === 'E_SYSTEM_PROXY' && SYSTEM_PROXY_MESSAGES.has(payload.message)) {
          store.dispatch({ type: 'connection.systemProxyFailed', messageKey: payload.message });
        }
      }),
    );
    removers.push(await host.onServiceLink((link) => store.dispatch({ type: 'service.linkChanged', link: linkState(link) })));
    removers.push(await host.onQuitRequested(() => store.dispatch({ type: 'shell.quitRequested' })));
    removers.push(await host.onSupportWindowClosed(() => store.dispatch({ type: 'support.detachToggled', detached: false })));
    removers.push(
      await host.onTrayCommand((payload) => dispatchAll(trayCommandActions(payload, store.getState().catalog.selectedLocationId))),
    );
    removers.push(await host.subscribeEvents((event) => dispatchAll(engineEventActions(event))));
  } catch (error) {
    remove();
    throw error;
  }

  // Read after the listeners, so no change of the link can fall between the two.
  store.dispatch({ type: 'service.linkChanged', link: linkState(await orNull(() => host.serviceLink())) });

  store.dispatch({ type: 'bootstrap.started' });

  // Only the main window takes the pending deep link: a support window that boots later must not swallow a
  // link meant for the split-tunnel import. A link stored while the client runs is taken when the main window
  // next gains the focus: the second launch that brought the link reveals it.
  if (isMain) {
    const takeDeepLink = async () => dispatchAll(deepLinkActions(await orNull(() => host.deepLinkTake())));
    await takeDeepLink();
    const onFocusDeepLink = () => void takeDeepLink();
    view.addEventListener('focus', onFocusDeepLink);
    removers.push(() => view.removeEventListener('focus', onFocusDeepLink));
  }

  return remove;
}
