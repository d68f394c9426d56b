import type { NoticeRequest } from './shell/notices';
import type { ShellAction, ShellEffect } from './shell/slice';
import type { WindowAction, WindowEffect } from './shell/window';
import type { JournalEffect } from './effects/logs';
import type { SupportEffect } from './effects/support';
import type { TrayEffect } from './effects/tray';
import type { AppError } from './app-error';
import type { AuthAction, AuthFlowEffect, PasswordEffect } from './slices/auth';
import type { BootstrapAction, BootstrapEffect } from './slices/bootstrap';
import type { AccountDeleteAction, AccountDeleteEffect } from './slices/account-delete';
import type { CatalogAction, CatalogEffect } from './slices/catalog';
import type { DevicesAction, DevicesEffect } from './slices/devices';
import type { ConnectionAction, ConnectionEffect } from './slices/connection';
import type { FavoritesAction, FavoritesEffect } from './slices/favorites';
import type { LatencyAction, LatencyEffect } from './slices/latency';
import type { LogsAction, LogsEffect } from './slices/logs';
import type { NotificationsAction, NotificationsEffect } from './slices/notifications';
import type { PlansAction, PlansEffect } from './slices/plans';
import type { ProxiesAction, ProxyEffect } from './slices/proxies';
import type { OwnServerEffect, OwnServersAction } from './slices/own-servers';
import type { SessionAction, SessionEffect } from './slices/session';
import type { SupportAction } from './slices/support';
import type { ConnectionModeAction, ConnectionModeEffect, SettingsAction, SettingsEffect } from './slices/settings';
import type { SplitTunnelAction, SplitTunnelEffect } from './slices/split-tunnel';
import type { SignInCodesAction, SignInCodesEffect } from './slices/sign-in-codes';
import type { TrafficAction } from './slices/traffic';
import type { UpdateAction, UpdateEffect } from './slices/update';

/** The shell's actions that the store's own handlers dispatch. */
export type ShellReport =
  | { readonly type: 'shell.effectFailed'; readonly error: AppError }
  | { readonly type: 'shell.backgroundFailed'; readonly effect: string; readonly error: AppError }
  | { readonly type: 'shell.noticeRequested'; readonly notice: NoticeRequest };

/** Every action of every domain: what reducers receive and what screens, watchers and handlers may dispatch. */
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
  | ShellAction
  | WindowAction
  | DevicesAction
  | PlansAction
  | SignInCodesAction
  | AccountDeleteAction
  | ProxiesAction;

export type AppDispatch = (action: AppAction) => void;

/** Every effect of every domain: what reducers may ask for and what the handlers carry out. */
export type AppEffect =
  | BootstrapEffect
  | SessionEffect
  | AuthFlowEffect
  | PasswordEffect
  | ConnectionEffect
  | CatalogEffect
  | FavoritesEffect
  | LatencyEffect
  | SettingsEffect
  | ConnectionModeEffect
  | UpdateEffect
  | NotificationsEffect
  | LogsEffect
  | JournalEffect
  | SplitTunnelEffect
  | SupportEffect
  | OwnServerEffect
  | ShellEffect
  | WindowEffect
  | TrayEffect
  | DevicesEffect
  | PlansEffect
  | SignInCodesEffect
  | AccountDeleteEffect
  | ProxyEffect;
