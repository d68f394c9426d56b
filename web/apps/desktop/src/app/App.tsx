import { MotionConfig } from 'motion/react';
import { lazy, Suspense } from 'react';
import type { WindowView } from '../boot/view';
import { I18nProvider, type I18n } from '../i18n';
import type { AppStore } from '../store/app-store';
import { StoreProvider, useSelector } from '../store/hooks';
import type { AppState } from '../store/state';
import { MainView } from './MainView';
import { ViewBoundary } from './ViewBoundary';
import { useDocumentAppearance } from './use-appearance';

export interface AppProps {
  store: AppStore;
  i18n: I18n;
  window: WindowView;
  /** The main window plays its launch reveal (under the host, or when the page asks for it). */
  reveal?: boolean;
}

const selectLocale = (state: AppState) => state.settings.locale;

// Only a detached support window shows it: the main window's start carries none of it.
const SupportWindowView = lazy(() => import('./SupportWindowView').then((module) => ({ default: module.SupportWindowView })));

function Themed({ i18n, view, reveal }: { i18n: I18n; view: WindowView; reveal: boolean }) {
  const locale = useSelector(selectLocale);
  const reduced = useDocumentAppearance();
  return (
    <I18nProvider i18n={i18n} locale={locale}>
      <MotionConfig reducedMotion={reduced ? 'always' : 'never'}>
        {view.kind === 'support' ? (
          <ViewBoundary view="support">
            <Suspense fallback={null}>
              <SupportWindowView threadId={view.threadId} />
            </Suspense>
          </ViewBoundary>
        ) : (
          <ViewBoundary view="main">
            <MainView reveal={reveal} />
          </ViewBoundary>
        )}
      </MotionConfig>
    </I18nProvider>
  );
}

/** The root view of the main and support windows. */
export function App({ store, i18n, window: view, reveal = false }: AppProps) {
  return (
    <StoreProvider store={store}>
      <Themed i18n={i18n} view={view} reveal={reveal} />
    </StoreProvider>
  );
}
