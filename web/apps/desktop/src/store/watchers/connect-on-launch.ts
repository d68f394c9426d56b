import type { Store } from '../core';
import { findLocation, isPrivateId, isUsable, suitsEngines } from '../records/location';
import { gatePhase } from '../slices/bootstrap';
import { canCommand, effectivePhase } from '../slices/connection';
import { canUseFleet } from '../slices/session';
import type { AppState } from '../state';
import type { Action } from '../types';

/** Anything the user does first wins over the automatic connect. */
const USER_INTENTS: ReadonlySet<string> = new Set<Action['type']>([
  'connection.connectRequested',
  'connection.disconnectRequested',
  'connection.actionRefused',
  'connection.reconnectConfirmed',
  'connection.disarmRequested',
  'catalog.locationChosen',
  'catalog.locationSelected',
  'settings.connectionModeSetRequested',
  'session.signInRequested',
  'session.signInRestartRequested',
  'session.signInCancelRequested',
  'session.activationSubmitted',
  'session.signOutRequested',
  'session.signOutConfirmed',
  'auth.submitted',
  'auth.signInPresented',
  'auth.guestChosen',
  'update.applyRequested',
  'shell.quitRequested',
]);

function gaveUp(action: Action, state: AppState): boolean {
  const phase = effectivePhase(state.connection);
  return (
    USER_INTENTS.has(action.type) ||
    !state.settings.connectOnLaunch ||
    state.update.phase === 'applying' ||
    state.connection.commandInFlight ||
    (phase !== 'disconnected' && phase !== 'failed')
  );
}

/** The selected location, when it may be connected to without asking anything of the user. */
function launchLocation(state: AppState): string | null {
  const { catalog, ownServers, settings, session } = state;
  const location = findLocation(catalog.locations, ownServers.servers, catalog.selectedLocationId);
  if (!location || !isUsable(location) || !suitsEngines(location, settings.serviceEngines)) return null;
  return isPrivateId(location.id) || canUseFleet(session) ? location.id : null;
}

/** Connects once at launch, after a fresh status on a ready link, unless the user acted first. */
export function startConnectOnLaunch(store: Store<AppState>): () => void {
  let link = store.getState().connection.link;
  let revisionAtLink = store.getState().connection.statusRevision;
  let freshStatus = false;
  let done = false;
  const unsubscribe = store.subscribeActions((action, state) => {
    if (done) return;
    if (gaveUp(action, state)) {
      stop();
      return;
    }
    if (state.connection.link !== link) {
      link = state.connection.link;
      revisionAtLink = state.connection.statusRevision;
      freshStatus = false;
    }
    if (action.type === 'service.statusChanged' && state.connection.statusRevision > revisionAtLink) freshStatus = true;
    const ready =
      link === 'ready' &&
      freshStatus &&
      state.bootstrap.completed &&
      state.bootstrap.phase.kind === 'content' &&
      gatePhase(state) === null &&
      canCommand(state.connection);
    if (!ready) return;
    const locationId = launchLocation(state);
    if (locationId === null) return;
    stop();
    store.dispatch({ type: 'connection.connectRequested', locationId });
  });
  function stop() {
    done = true;
    unsubscribe();
  }
  return stop;
}
