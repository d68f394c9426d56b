import { AppShell } from '../screens/shell/AppShell';

export function MainView() {
  return <AppShell />;
}
