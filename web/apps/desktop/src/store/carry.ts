import type { CarriedAction, CarriedFacts } from './actions';
import { allLocations, findLocation } from './records/location';
import { displayStatus, effectivePhase, isConnected } from './slices/connection';
import { canUseFleet } from './slices/fleet';
import { accountTurn } from './slices/session';
import { currentConnectionMode } from './slices/settings';
import type { AppState } from './state';
import type { Action } from './types';

/** Each reads the state as the steps before have left it, or, given `arrival`, as the action found it. */
type Carriers = {
  readonly [T in keyof CarriedFacts]: (state: AppState, action: Extract<Action, { type: T }>, arrival: AppState) => CarriedFacts[T];
};

const signedIn = (state: AppState) => ({ signedIn: state.session.isAuthenticated });
const authBusy = (state: AppState) => ({ authBusy: state.auth.isBusy });
const onScreen = (state: AppState) => ({ onScreen: { tab: state.shell.activeTab, settingsRoute: state.shell.settingsRoute } });
const catalogued = (state: AppState) => ({
  locations: state.catalog.locations,
  removedLocationIds: state.catalog.removedPrivateLocationIds,
});
const known = (state: AppState) => ({
  knownLocationIds: allLocations(state.catalog.locations, state.ownServers.servers).map((location) => location.id),
});
const listing = (state: AppState) => ({
  ownServers: state.ownServers.servers,
  protocolId: state.connection.protocolId,
  locale: state.settings.locale,
});
const selected = (state: AppState) => ({
  selectedLocation: findLocation(state.catalog.locations, state.ownServers.servers, state.catalog.selectedLocationId),
});
const linkOf = (state: AppState) => ({ link: state.connection.link });
const places = (state: AppState) => ({ locations: state.catalog.locations, ownServers: state.ownServers.servers });
const variants = (state: AppState) => ({
  variants: {
    supported: state.bootstrap.variantsSupported,
    preferredId: state.settings.preferredVariantId,
    options: state.settings.variantOptions,
  },
});

// One row for every type that carries facts: a type given facts to carry and no row here fails to compile.
const CARRIERS: Carriers = {
  'auth.guestChosen': signedIn,
  'auth.guestChoiceRestored': signedIn,
  'auth.signInPresented': signedIn,
  'accountDelete.requested': signedIn,
  'accountDelete.confirmed': signedIn,
  'signInCodes.loadRequested': signedIn,
  'devices.refreshRequested': signedIn,
  'splitTunnel.scanRequested': (state) => ({ link: state.connection.link }),
  'logs.saveRequested': (state) => ({ locale: state.settings.locale }),
  'service.trafficSampled': (state) => ({ tunnelStatus: displayStatus(state.connection) }),
  'session.webSignInRequested': authBusy,
  'session.webSignInRestartRequested': authBusy,
  'session.webSignInRestored': authBusy,
  'session.signInPending': authBusy,
  'session.established': (state, action, arrival) => ({ ...accountTurn(arrival.session, action), ...listing(state), ...onScreen(state) }),
  'session.cleared': listing,
  'catalog.refreshRequested': listing,
  'catalog.locationSelected': (state) => ({ ...listing(state), ...selected(state) }),
  'catalog.locationChosen': (state) => ({
    ...listing(state),
    ...selected(state),
    ...places(state),
    tunnelPhase: effectivePhase(state.connection),
  }),
  'connection.connectRequested': (state) => ({
    ...listing(state),
    reconnectTargetId: state.connection.pendingReconnect?.targetLocationId ?? null,
    intent: state.connection.intent,
    ...places(state),
    ...variants(state),
    fleet: {
      allowed: canUseFleet(state.session),
      signedIn: state.session.isAuthenticated,
      entitlementExpired: state.session.entitlementExpired,
      standing: state.session.standing,
    },
  }),
  'catalog.selectionRestored': listing,
  'proxy.loaded': listing,
  'proxy.listChanged': listing,
  'proxy.forgotten': listing,
  'proxy.changed': listing,
  'proxy.importCommitted': listing,
  'ownServers.forgotten': listing,
  'ownServers.renamed': listing,
  'ownServers.accessChanged': listing,
  'ownServers.imported': listing,
  'update.applyRequested': (state) => ({ tunnelConnected: isConnected(state.connection) }),
  'favorites.loaded': catalogued,
  'favorites.loadFailed': catalogued,
  'favorites.toggled': catalogued,
  'favorites.acknowledged': catalogued,
  'favorites.rejected': catalogued,
  'latency.measureRequested': known,
  'latency.measured': known,
  'catalog.sortChanged': known,
  'catalog.loaded': (state) => ({ ...known(state), ...onScreen(state), ...listing(state), ...selected(state) }),
  'service.capabilitiesChanged': selected,
  'settings.localeChanged': signedIn,
  'service.statusChanged': (state) => ({
    ...linkOf(state),
    ...places(state),
    ...variants(state),
    windowVisible: state.shell.windowVisible,
    selectedLocationId: state.catalog.selectedLocationId,
  }),
  'connection.reconnectConfirmed': variants,
  'connection.commandFailed': variants,
  'connection.killSwitchModeRequested': (state) => ({ allowLocalNetwork: state.settings.allowLocalNetwork }),
  'settings.connectionModeRefreshRequested': linkOf,
  'settings.connectionModeSetRequested': (state) => {
    const { link, commandInFlight, intent, reported } = state.connection;
    return { tunnel: { link, commandInFlight, intent, reported }, splitTunnelMode: state.splitTunnel.mode };
  },
  'ownServers.loaded': (state) => ({ ...known(state), ...onScreen(state), ...listing(state) }),
  'ownServers.listChanged': (state) => ({ ...known(state), ...onScreen(state), ...listing(state) }),
  'shell.navigateTo': (state) => ({ ...known(state), ...onScreen(state), ...signedIn(state) }),
  'shell.locationPickerOpened': (state) => ({
    locationIds: state.catalog.locations.map((location) => location.id),
    favoriteIds: state.favorites.ids,
  }),
  'shell.quitRequested': (state) => ({
    tunnelConnected: isConnected(state.connection),
    connectionMode: currentConnectionMode(state.settings),
  }),
  'shell.settingsRouteOpened': onScreen,
  'shell.settingsBackRequested': onScreen,
  'shell.windowFocusChanged': onScreen,
  'support.detachToggled': onScreen,
  'support.snapshotChanged': onScreen,
};

const carries = (type: string): type is keyof CarriedFacts => Object.hasOwn(CARRIERS, type);

/** Adds to an action the facts of other slices that the slices' steps decide it on, read from `state`. */
export function carry(state: AppState, action: Action, arrival: AppState): CarriedAction {
  if (!carries(action.type)) return action as CarriedAction;
  const carrier = CARRIERS[action.type] as (state: AppState, action: Action, arrival: AppState) => object;
  return { ...action, ...carrier(state, action, arrival) } as CarriedAction;
}
