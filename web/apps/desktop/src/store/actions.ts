import type { NoticeRequest } from './shell/notices';
import type { ShellAction, ShellEffect } from './shell/slice';
import type { WindowAction, WindowEffect } from './shell/window';
import type { JournalEffect } from './effects/logs';
import type { SupportEffect } from './effects/support';
import type { TrayEffect } from './effects/tray';
import type { AppError } from './app-error';
import type { Location, VariantOption } from './records/location';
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
export type Action =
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

/** The tab and settings route on screen. */
export interface OnScreen {
  readonly tab: string;
  readonly settingsRoute: string;
}

/** The engine's locations, and the private ones removed since they were listed. */
export interface CataloguedLocations {
  readonly locations: readonly Location[];
  readonly removedLocationIds: readonly string[];
}

type SignedIn = { readonly signedIn: boolean };
type AuthBusy = { readonly authBusy: boolean };
/** The location selected in the list, whose variants the settings offer. */
type Selected = { readonly selectedLocation: Location | null };
type LinkOf = { readonly link: string };
/** Where the account stands for connecting through the fleet. */
export interface FleetStanding {
  readonly allowed: boolean;
  readonly signedIn: boolean;
  readonly entitlementExpired: boolean;
  readonly standing: string | null;
}
/** What the variants of a connection are chosen by: the engine's support, the user's choice, the location's offer. */
export interface VariantChoice {
  readonly supported: boolean;
  readonly preferredId: string | null;
  readonly options: readonly VariantOption[];
}
type Variants = { readonly variants: VariantChoice };
type Places = { readonly locations: readonly Location[]; readonly ownServers: readonly unknown[] };
/** Where the tunnel stands, for changing how it runs. */
export interface TunnelStanding {
  readonly link: string;
  readonly commandInFlight: boolean;
  readonly intent: string | null;
  readonly reported: string;
}
/** What the location list is chosen and reloaded by: the own servers, the tunnel's protocol, the language. */
export type Listing = { readonly ownServers: readonly unknown[]; readonly protocolId: string | null; readonly locale: string };

/** A signed-in account replaced by another (whose data goes), or an account new to the session. */
export interface AccountTurn {
  readonly accountReplaced: boolean;
  readonly accountArrived: boolean;
}
type Shown = { readonly onScreen: OnScreen };
/** Every location the list shows, the engine's and the own servers', by id. */
type Known = { readonly knownLocationIds: readonly string[] };

/**
 * What the root reducer adds to an action before a slice's step sees it: the few facts of other slices that the
 * step decides on, as the steps before it have left them. Whoever dispatches the action leaves them out.
 */
export interface CarriedFacts {
  readonly 'auth.guestChosen': SignedIn;
  readonly 'auth.guestChoiceRestored': SignedIn;
  readonly 'auth.signInPresented': SignedIn;
  readonly 'accountDelete.requested': SignedIn;
  readonly 'accountDelete.confirmed': SignedIn;
  readonly 'signInCodes.loadRequested': SignedIn;
  readonly 'devices.refreshRequested': SignedIn;
  readonly 'splitTunnel.scanRequested': { readonly link: string };
  readonly 'logs.saveRequested': { readonly locale: string };
  /** The tunnel's state as the status line shows it. */
  readonly 'service.trafficSampled': { readonly tunnelStatus: string };
  readonly 'update.applyRequested': { readonly tunnelConnected: boolean };
  readonly 'session.webSignInRequested': AuthBusy;
  readonly 'session.webSignInRestartRequested': AuthBusy;
  readonly 'session.webSignInRestored': AuthBusy;
  readonly 'session.signInPending': AuthBusy;
  /** How the account compares with the one signed in when the action came, and the language to list locations in. */
  readonly 'session.established': AccountTurn & Listing & Shown;
  readonly 'session.cleared': Listing;
  readonly 'catalog.refreshRequested': Listing;
  readonly 'catalog.locationSelected': Listing & Selected;
  /** With the tunnel's phase as the connect control shows it. */
  readonly 'catalog.locationChosen': Listing & Selected & Places & { readonly tunnelPhase: string };
  /** With the location a confirmed reconnection waits to go to. */
  readonly 'connection.connectRequested': Listing &
    Places &
    Variants & { readonly reconnectTargetId: string | null; readonly intent: string | null; readonly fleet: FleetStanding };
  readonly 'connection.reconnectConfirmed': Variants;
  readonly 'connection.commandFailed': Variants;
  readonly 'connection.killSwitchModeRequested': { readonly allowLocalNetwork: boolean };
  readonly 'catalog.selectionRestored': Listing;
  readonly 'proxy.loaded': Listing;
  readonly 'proxy.listChanged': Listing;
  readonly 'proxy.forgotten': Listing;
  readonly 'proxy.changed': Listing;
  readonly 'proxy.importCommitted': Listing;
  readonly 'ownServers.forgotten': Listing;
  readonly 'ownServers.renamed': Listing;
  readonly 'ownServers.accessChanged': Listing;
  readonly 'ownServers.imported': Listing;
  readonly 'favorites.loaded': CataloguedLocations;
  readonly 'favorites.loadFailed': CataloguedLocations;
  readonly 'favorites.toggled': CataloguedLocations;
  readonly 'favorites.acknowledged': CataloguedLocations;
  readonly 'favorites.rejected': CataloguedLocations;
  readonly 'latency.measureRequested': Known;
  readonly 'latency.measured': Known;
  readonly 'catalog.sortChanged': Known;
  readonly 'catalog.loaded': Known & Shown & Listing & Selected;
  readonly 'service.capabilitiesChanged': Selected;
  readonly 'settings.localeChanged': SignedIn;
  /** With whether the window shows, and the location selected in the list. */
  readonly 'service.statusChanged': LinkOf &
    Places &
    Variants & { readonly windowVisible: boolean; readonly selectedLocationId: string | null };
  readonly 'settings.connectionModeRefreshRequested': LinkOf;
  /** With the split-tunnel mode, which only the tunnel adapter can keep. */
  readonly 'settings.connectionModeSetRequested': { readonly tunnel: TunnelStanding; readonly splitTunnelMode: string };
  readonly 'ownServers.loaded': Known & Shown & Listing;
  readonly 'ownServers.listChanged': Known & Shown & Listing;
  readonly 'shell.navigateTo': Known & Shown & SignedIn;
  readonly 'shell.locationPickerOpened': { readonly locationIds: readonly string[]; readonly favoriteIds: readonly string[] };
  readonly 'shell.quitRequested': { readonly tunnelConnected: boolean; readonly connectionMode: string };
  readonly 'shell.settingsRouteOpened': Shown;
  readonly 'shell.settingsBackRequested': Shown;
  readonly 'shell.windowFocusChanged': Shown;
  readonly 'support.detachToggled': Shown;
  readonly 'support.snapshotChanged': Shown;
}

// Distributes over the members, so a member that names several types keeps them all; one whose types carry facts
// names only its own.
type Carried<A extends Action> = A extends Action ? (A['type'] extends keyof CarriedFacts ? A & CarriedFacts[A['type']] : A) : never;

export type CarriedAction = Carried<Action>;

/** Every effect of every domain: what reducers may ask for and what the handlers carry out. */
export type Effect =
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
