import { lazy, Suspense, type ComponentType } from 'react';
import { useSelector } from '../../store/hooks';
import { routeName } from '../../store/shell/routes';
import type { AppState } from '../../store/state';
import type { ShellActions } from '../shell/shell-actions';
import { RoutePage } from './RoutePage';
import { SettingsHub } from './SettingsHub';
import { Placeholder } from '../shell/ScreenFrame';

interface RouteScreenProps {
  readonly onBack: () => void;
  readonly openRoute: (route: string) => void;
}

const screen = (load: () => Promise<{ default: ComponentType<RouteScreenProps> }>) => lazy(load);

// The routes whose own screens are built; the others show their page's title until theirs are.
const ROUTE_SCREENS: Readonly<Record<string, ComponentType<RouteScreenProps>>> = {
  account: screen(() => import('../account/AccountScreen').then((module) => ({ default: module.AccountScreen }))),
  accountDelete: screen(() => import('../account/AccountDeleteScreen').then((module) => ({ default: module.AccountDeleteScreen }))),
  devices: screen(() => import('../devices/DevicesScreen').then((module) => ({ default: module.DevicesScreen }))),
  proxy: screen(() => import('../proxies/ProxyScreen').then((module) => ({ default: module.ProxyScreen }))),
  proxyImport: screen(() => import('../proxies/ProxyImportScreen').then((module) => ({ default: module.ProxyImportScreen }))),
  proxyJournal: screen(() => import('../proxies/ProxyJournalScreen').then((module) => ({ default: module.ProxyJournalScreen }))),
};

const selectRoute = (state: AppState) => state.shell.settingsRoute;

/** The settings tab: the hub, or the page of the open route. */
export function SettingsTab({ actions }: { readonly actions: ShellActions }) {
  const route = useSelector(selectRoute);
  if (route === 'hub') return <SettingsHub openRoute={actions.openRoute} />;
  const Screen = ROUTE_SCREENS[routeName(route)];
  if (Screen) {
    return (
      <Suspense fallback={<Placeholder />}>
        <Screen onBack={actions.back} openRoute={actions.openRoute} />
      </Suspense>
    );
  }
  return <RoutePage route={route} onBack={actions.back} />;
}
