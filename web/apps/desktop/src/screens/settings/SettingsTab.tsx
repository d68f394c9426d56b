import { useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import type { ShellActions } from '../shell/shell-actions';
import { RoutePage } from './RoutePage';
import { SettingsHub } from './SettingsHub';

const selectRoute = (state: AppState) => state.shell.settingsRoute;

/** The settings tab: the hub, or the page of the open route. */
export function SettingsTab({ actions }: { readonly actions: ShellActions }) {
  const route = useSelector(selectRoute);
  if (route === 'hub') return <SettingsHub openRoute={actions.openRoute} />;
  return <RoutePage route={route} onBack={actions.back} />;
}
