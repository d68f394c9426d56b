import { initialShell, type ShellSlice } from './shell/slice';
import { initialAccountDelete, type AccountDeleteSlice } from './slices/account-delete';
import { initialAuth, type AuthSlice } from './slices/auth';
import { initialBootstrap, type BootstrapSlice } from './slices/bootstrap';
import { initialCatalog, type CatalogSlice } from './slices/catalog';
import { initialConnection, type ConnectionSlice } from './slices/connection';
import { initialDevices, type DevicesSlice } from './slices/devices';
import { initialFavorites, type FavoritesSlice } from './slices/favorites';
import { initialLatency, type LatencySlice } from './slices/latency';
import { initialLogs, type LogsSlice } from './slices/logs';
import { initialNotifications, type NotificationsSlice } from './slices/notifications';
import { initialOwnServers, type OwnServersSlice } from './slices/own-servers';
import { initialPlans, type PlansSlice } from './slices/plans';
import { initialProxies, type ProxiesSlice } from './slices/proxies';
import { initialSession, type SessionSlice } from './slices/session';
import { initialSettings, type SettingsSlice } from './slices/settings';
import { initialSignInCodes, type SignInCodesSlice } from './slices/sign-in-codes';
import { initialSplitTunnel, type SplitTunnelSlice } from './slices/split-tunnel';
import { initialSupport, type SupportSlice } from './slices/support';
import { initialTraffic, type TrafficSlice } from './slices/traffic';
import { initialUpdate, type UpdateSlice } from './slices/update';

export interface AppState {
  readonly bootstrap: BootstrapSlice;
  readonly session: SessionSlice;
  readonly auth: AuthSlice;
  readonly connection: ConnectionSlice;
  readonly catalog: CatalogSlice;
  readonly favorites: FavoritesSlice;
  readonly latency: LatencySlice;
  readonly devices: DevicesSlice;
  readonly plans: PlansSlice;
  readonly settings: SettingsSlice;
  readonly splitTunnel: SplitTunnelSlice;
  readonly ownServers: OwnServersSlice;
  readonly proxies: ProxiesSlice;
  readonly traffic: TrafficSlice;
  readonly logs: LogsSlice;
  readonly update: UpdateSlice;
  readonly support: SupportSlice;
  readonly notifications: NotificationsSlice;
  readonly signInCodes: SignInCodesSlice;
  readonly accountDelete: AccountDeleteSlice;
  readonly shell: ShellSlice;
}

export function initialAppState(): AppState {
  return {
    bootstrap: initialBootstrap,
    session: initialSession,
    auth: initialAuth,
    connection: initialConnection,
    catalog: initialCatalog,
    favorites: initialFavorites,
    latency: initialLatency,
    devices: initialDevices,
    plans: initialPlans,
    settings: initialSettings,
    splitTunnel: initialSplitTunnel,
    ownServers: initialOwnServers,
    proxies: initialProxies,
    traffic: initialTraffic,
    logs: initialLogs,
    update: initialUpdate,
    support: initialSupport,
    notifications: initialNotifications,
    signInCodes: initialSignInCodes,
    accountDelete: initialAccountDelete,
    shell: initialShell,
  };
}
