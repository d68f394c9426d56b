import { AppShell } from '../screens/shell/AppShell';

export function MainView({ reveal = false }: { readonly reveal?: boolean }) {
  return <AppShell reveal={reveal} />;
}
