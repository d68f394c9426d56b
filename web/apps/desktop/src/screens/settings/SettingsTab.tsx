import { lazy, Suspense, type ComponentType } from 'react';
import { useSelector } from '../../store/hooks';
import { routeName } from '../../store/shell/routes';
import type { AppState } from '../../store/state';
import { Placeholder } from '../shell/ScreenFrame';
import type { ShellActions } from '../shell/shell-actions';
import { RoutePage } from './RoutePage';
import { SettingsHub } from './SettingsHub';

// The split-tunnel screens load when their route is first opened, not with the hub.
const SplitTunnelScreen = lazy(() => import('../split-tunnel/SplitTunnelScreen').then((module) => ({ default: module.SplitTunnelScreen })));

type Page = ComponentType<{ readonly onBack: () => void }>;

// Each page loads when first opened.
const PAGES: Readonly<Record<string, Page>> = {
  personalization: lazy(() => import('./pages/PersonalizationPage').then((module) => ({ default: module.PersonalizationPage }))),
  privacy: lazy(() => import('./pages/PrivacyPage').then((module) => ({ default: module.PrivacyPage }))),
  diagnostics: lazy(() => import('./pages/DiagnosticsPage').then((module) => ({ default: module.DiagnosticsPage }))),
  journal: lazy(() => import('./pages/JournalPage').then((module) => ({ default: module.JournalPage }))),
  notifications: lazy(() => import('./pages/NotificationsBoard').then((module) => ({ default: ({ onBack }: { onBack: () => void }) => <module.NotificationsBoard testId="settings.notifications" onBack={onBack} /> }))),
};

const selectRoute = (state: AppState) => state.shell.settingsRoute;

/** The settings tab: the hub, or the page of the open route. */
export function SettingsTab({ actions }: { readonly actions: ShellActions }) {
  const route = useSelector(selectRoute);
  if (route === 'hub') return <SettingsHub openRoute={actions.openRoute} />;
  if (routeName(route).startsWith('splitTunnel')) {
    return (
      <Suspense fallback={<Placeholder />}>
        <SplitTunnelScreen onBack={actions.back} />
      </Suspense>
    );
  }
  const Page = PAGES[routeName(route)];
  if (!Page) return <RoutePage route={route} onBack={actions.back} />;
  return (
    <Suspense fallback={<Placeholder />}>
      <Page onBack={actions.back} />
    </Suspense>
  );
}
