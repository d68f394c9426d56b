import type { NoticeRequest } from './shell/notices';
import type { AppError } from './app-error';
import type { AuthAction } from './slices/auth';
import type { BootstrapAction } from './slices/bootstrap';
import type { CatalogAction } from './slices/catalog';
import type { ConnectionAction } from './slices/connection';
import type { FavoritesAction } from './slices/favorites';
import type { LatencyAction } from './slices/latency';
import type { LogsAction } from './slices/logs';
import type { NotificationsAction } from './slices/notifications';
import type { OwnServersAction } from './slices/own-servers';
import type { SessionAction } from './slices/session';
import type { ConnectionModeAction, SettingsAction } from './slices/settings';
import type { TrafficAction } from './slices/traffic';
import type { UpdateAction } from './slices/update';

/** The shell's actions that the store's own handlers dispatch. */
export type ShellReport =
  | { readonly type: 'shell.effectFailed'; readonly error: AppError }
  | { readonly type: 'shell.backgroundFailed'; readonly effect: string; readonly error: AppError }
  | { readonly type: 'shell.noticeRequested'; readonly notice: NoticeRequest };

export type PlansReport =
  | { readonly type: 'plans.loaded'; readonly plans: readonly unknown[] }
  | { readonly type: 'plans.loadFailed'; readonly error: AppError };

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
  | OwnServersAction
  | ShellReport
  | PlansReport;

export type AppDispatch = (action: AppAction) => void;
