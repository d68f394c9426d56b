import { lazy, Suspense } from 'react';
import { useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { routeName } from '../../store/shell/routes';
import type { ShellActions } from '../shell/shell-actions';
import { RoutePage } from './RoutePage';
import { SettingsHub } from './SettingsHub';

const selectRoute = (state: AppState) => state.shell.settingsRoute;

// Loaded on first use, so the hub does not wait for the own-server screens.
const OwnServersRoute = lazy(() => import('../own-servers/OwnServersRoute').then((module) => ({ default: module.OwnServersRoute })));

/** The settings tab: the hub, or the page of the open route. */
export function SettingsTab({ actions }: { readonly actions: ShellActions }) {
  const route = useSelector(selectRoute);
  if (route === 'hub') return <SettingsHub openRoute={actions.openRoute} />;
  if (routeName(route) === 'serverDeploy') {
    return (
      <Suspense fallback={null}>
        <OwnServersRoute onBack={actions.back} />
      </Suspense>
    );
  }
  return <RoutePage route={route} onBack={actions.back} />;
}
