import type { I18n } from '../../i18n';
import type { Store } from '../core';
import type { AppState } from '../state';
import type { Watcher } from './watcher';

/**
 * Tells the store whenever the text set has switched language. A language change reaches the store first and
 * the text set only after the views have rendered (and, for a language loaded on demand, after its load), so
 * what the store composed in between, the tray's model above all, is still in the old language.
 */
export function startLanguageApplied(store: Store<AppState>, i18n: I18n): Watcher {
  const unsubscribe = i18n.subscribe(() => store.dispatch({ type: 'shell.languageApplied', locale: i18n.locale }));
  return { stop: unsubscribe };
}
