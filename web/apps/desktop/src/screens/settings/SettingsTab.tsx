import { lazy, Suspense } from 'react';
import { useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import type { ShellActions } from '../shell/shell-actions';
import { routeName } from '../../store/shell/routes';
import { RoutePage } from './RoutePage';
import { SettingsHub } from './SettingsHub';

// The split-tunnel screens load when their route is first opened, not with the hub.
const SplitTunnelScreen = lazy(() => import('../split-tunnel/SplitTunnelScreen').then((module) => ({ default: module.SplitTunnelScreen })));

const selectRoute = (state: AppState) => state.shell.settingsRoute;

/** The settings tab: the hub, or the page of the open route. */
export function SettingsTab({ actions }: { readonly actions: ShellActions }) {
  const route = useSelector(selectRoute);
  if (route === 'hub') return <SettingsHub openRoute={actions.openRoute} />;
  if (routeName(route).startsWith('splitTunnel')) {
    return (
      <Suspense fallback={null}>
        <SplitTunnelScreen onBack={actions.back} />
      </Suspense>
    );
  }
  return <RoutePage route={route} onBack={actions.back} />;
}
