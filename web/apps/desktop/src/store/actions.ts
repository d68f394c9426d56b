import type { NoticeRequest } from './shell/notices';
import type { AppError } from './app-error';
import type { AuthAction } from './slices/auth';
import type { BootstrapAction } from './slices/bootstrap';
import type { AccountDeleteAction } from './slices/account-delete';
import type { CatalogAction } from './slices/catalog';
import type { DevicesAction } from './slices/devices';
import type { ConnectionAction } from './slices/connection';
import type { FavoritesAction } from './slices/favorites';
import type { LatencyAction } from './slices/latency';
import type { LogsAction } from './slices/logs';
import type { NotificationsAction } from './slices/notifications';
import type { PlansAction } from './slices/plans';
import type { ProxiesAction } from './slices/proxies';
import type { OwnServersAction } from './slices/own-servers';
import type { SessionAction } from './slices/session';
import type { SupportAction } from './slices/support';
import type { ConnectionModeAction, SettingsAction } from './slices/settings';
import type { SplitTunnelAction } from './slices/split-tunnel';
import type { SignInCodesAction } from './slices/sign-in-codes';
import type { TrafficAction } from './slices/traffic';
import type { UpdateAction } from './slices/update';

/** The shell's actions that the store's own handlers dispatch. */
export type ShellReport =
  | { readonly type: 'shell.effectFailed'; readonly error: AppError }
  | { readonly type: 'shell.backgroundFailed'; readonly effect: string; readonly error: AppError }
  | { readonly type: 'shell.noticeRequested'; readonly notice: NoticeRequest };

/** Every action of the domains whose reducers are typed; what the store's handlers may dispatch. */
export type AppAction =
  | BootstrapAction
  | SessionAction
  | AuthAction
  | ConnectionAction
  | TrafficAction
  | CatalogAction
  | FavoritesAction
  | LatencyAction
  | SettingsAction
  | ConnectionModeAction
  | UpdateAction
  | NotificationsAction
  | LogsAction
  | SplitTunnelAction
  | SupportAction
  | OwnServersAction
  | ShellReport
  | DevicesAction
  | PlansAction
  | SignInCodesAction
  | AccountDeleteAction
  | ProxiesAction;

export type AppDispatch = (action: AppAction) => void;
