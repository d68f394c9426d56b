import { lazy, Suspense, type ComponentType } from 'react';
import { catalogues } from '../../i18n';
import { useSelector } from '../../store/hooks';
import { routeName } from '../../store/shell/routes';
import type { AppState } from '../../store/state';
import { Placeholder } from '../shell/ScreenFrame';
import type { ShellActions } from '../shell/shell-actions';
import { RoutePage } from './RoutePage';
import { SettingsHub } from './SettingsHub';

interface RouteScreenProps {
  readonly onBack: () => void;
  readonly openRoute: (route: string) => void;
}

// The settings pages, the proxy and the account screens show their texts, which load with them.
const pageWithTexts = <T,>(load: () => Promise<T>) => catalogues.withTexts('settingsPages', load);
const proxyWithTexts = <T,>(load: () => Promise<T>) => catalogues.withTexts('proxies', load);
const accountWithTexts = <T,>(load: () => Promise<T>) => catalogues.withTexts('account', load);
const screen = (load: () => Promise<{ default: ComponentType<RouteScreenProps> }>) => lazy(load);

// The routes whose own screens are built, each loaded when first opened; the others show their page's title until
// theirs are.
const ROUTE_SCREENS: Readonly<Record<string, ComponentType<RouteScreenProps>>> = {
  account: screen(accountWithTexts(() => import('../account/AccountScreen').then((module) => ({ default: module.AccountScreen })))),
  accountDelete: screen(
    accountWithTexts(() => import('../account/AccountDeleteScreen').then((module) => ({ default: module.AccountDeleteScreen }))),
  ),
  devices: screen(() => import('../devices/DevicesScreen').then((module) => ({ default: module.DevicesScreen }))),
  proxy: screen(proxyWithTexts(() => import('../proxies/ProxyScreen').then((module) => ({ default: module.ProxyScreen })))),
  proxyImport: screen(
    proxyWithTexts(() => import('../proxies/ProxyImportScreen').then((module) => ({ default: module.ProxyImportScreen }))),
  ),
  proxyJournal: screen(
    proxyWithTexts(() => import('../proxies/ProxyJournalScreen').then((module) => ({ default: module.ProxyJournalScreen }))),
  ),
  personalization: screen(
    pageWithTexts(() => import('./pages/PersonalizationPage').then((module) => ({ default: module.PersonalizationPage }))),
  ),
  privacy: screen(pageWithTexts(() => import('./pages/PrivacyPage').then((module) => ({ default: module.PrivacyPage })))),
  diagnostics: screen(pageWithTexts(() => import('./pages/DiagnosticsPage').then((module) => ({ default: module.DiagnosticsPage })))),
  journal: screen(pageWithTexts(() => import('./pages/JournalPage').then((module) => ({ default: module.JournalPage })))),
  serverDeploy: screen(
    catalogues.withTexts('ownServers', () =>
      import('../own-servers/OwnServersRoute').then((module) => ({ default: module.OwnServersRoute })),
    ),
  ),
  notifications: screen(
    pageWithTexts(() =>
      import('./pages/NotificationsBoard').then((module) => ({
        default: ({ onBack }: RouteScreenProps) => (
          <module.NotificationsBoard testId="settings.notifications" tab="settings" onBack={onBack} />
        ),
      })),
    ),
  ),
};

// Every split-tunnel route is one screen.
const SplitTunnelScreen = screen(
  catalogues.withTexts('splitTunnel', () =>
    import('../split-tunnel/SplitTunnelScreen').then((module) => ({ default: module.SplitTunnelScreen })),
  ),
);

const selectRoute = (state: AppState) => state.shell.settingsRoute;

// Loaded on first use, so the hub does not wait for the own-server screens.

/** The settings tab: the hub, or the page of the open route. */
export function SettingsTab({ actions }: { readonly actions: ShellActions }) {
  const route = useSelector(selectRoute);
  if (route === 'hub') return <SettingsHub openRoute={actions.openRoute} />;
  const name = routeName(route);
  const Screen = name.startsWith('splitTunnel') ? SplitTunnelScreen : ROUTE_SCREENS[name];
  if (!Screen) return <RoutePage route={route} onBack={actions.back} />;
  return (
    <Suspense fallback={<Placeholder />}>
      <Screen onBack={actions.back} openRoute={actions.openRoute} />
    </Suspense>
  );
}
