import { createHostAdapter } from '../host/adapter';
import { findInternals, type InternalsHolder } from '../host/internals';
import { FALLBACK_LANGUAGE, loadTextSet } from '../i18n';
import { applyAppearance, readSystemAppearance, resolveAppearance } from '../design/appearance';
import { followDragRegions, guardContextMenu, trackInputModality } from './document-guards';
import { firstScreen } from './first-screen';
import { viewForLabel } from './view';

/** Runs once per page load: chooses the window's view from its label and starts it. */
/** Starts the page's view; for a main or support window it resolves to what takes the view and its store down. */
export async function start(doc: Document = document): Promise<(() => void) | void> {
  // Before anything renders, the document follows the system; the settings take over once they are read.
  applyAppearance(doc.documentElement, resolveAppearance({ theme: 'system', stillness: false }, readSystemAppearance()));
  trackInputModality(doc);
  guardContextMenu(doc);

  const root = doc.getElementById('root');
  if (!root) throw new Error('index.html не содержит #root');

  const host = createHostAdapter();
  const hostPresent = findInternals(globalThis as unknown as InternalsHolder) !== null;
  const view = viewForLabel(host.windowLabel());

  if (view.kind === 'trayPanel') {
    // The panel's fixed labels stay Russian for its whole life; the rest of its texts come with the tray model.
    const [{ renderTrayPanel }, i18n] = await Promise.all([import('../tray/panel'), loadTextSet('ru')]);
    renderTrayPanel(root, {
      loading: i18n.t('common.loading'),
      unavailable: i18n.t('tray.panel.unavailable'),
      hide: i18n.t('common.close'),
      open: i18n.t('tray.open'),
      quit: i18n.t('tray.quit'),
    });
    return;
  }

  followDragRegions(doc, host);
  // Only the language the window shows first loads with it: English, which the store holds until the stored
  // settings are read and every lookup falls back to; the settings' language loads when they name it.
  const [i18n, app, storeModule, bootModule, react] = await Promise.all([
    loadTextSet(FALLBACK_LANGUAGE),
    import('../app/App'),
    import('../store/app-store'),
    import('./index'),
    import('./render'),
  ]);
  const store = storeModule.createAppStore({
    host,
    i18n,
    // A support window's first screen is the chat itself; the main window's needs none of it.
    ...(view.kind === 'support' ? { supportThreadId: view.threadId } : { afterFirstScreen: firstScreen.shown }),
    prefersDark: () => readSystemAppearance().prefersDark,
    onEffectFailed: (effect, error) => console.error(`эффект ${effect.kind} не выполнен`, error),
    onActionFailed: (action, error) => console.error(`действие ${String(action.type)} отброшено`, error),
  });
  const reveal = hostPresent || new URLSearchParams(globalThis.location?.search ?? '').get('reveal') === 'on';
  const unmount = react.renderApp(root, app.App, { store, i18n, window: view, reveal });
  bootModule.watchWindow(store);
  await bootModule.boot({ host, store, nativeMainWindow: hostPresent && host.windowLabel() === 'main' });
  return () => {
    unmount();
    store.dispose();
  };
}
