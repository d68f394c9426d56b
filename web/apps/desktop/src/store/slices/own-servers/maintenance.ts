// What is done to a server as a whole: erase, reinstall, forget, rename, its saved access, and failures of these.
import { isFinished, needsAccess, tuningErrors } from '../../records/own-server';
import { NO_EFFECTS, type Action } from '../../types';
import {
  CLOSE_CONFIRMATION,
  actionFailed,
  clearFailure,
  confirm,
  done,
  needsAccessFailure,
  replaceServer,
  same,
  withBusy,
  withoutBusy,
  type Result,
} from './common';
import { findServer, hasSavedAccess, isBusy, isManageable, runBusy, runOf, trafficEntry, wizardOpen } from './derived';
import { closedWizard, type OwnServersSlice } from './model';
import { updateTraffic } from './traffic';

/** Erase, reinstall, forget, rename and access. */
export function maintenanceStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'ownServers.eraseRequested': {
      const server = findServer(slice, a.serverId);
      if (!isManageable(server)) return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId);
      const confirmed: Action = { type: 'ownServers.eraseConfirmed', serverId: a.serverId, keepPackages: a.keepPackages };
      return done(
        slice,
        NO_EFFECTS,
        confirm('serverDeploy.erase.confirmTitle', 'serverDeploy.erase.confirmDetail', 'serverDeploy.erase.confirmAction', true, confirmed),
      );
    }
    case 'ownServers.eraseConfirmed': {
      if (isBusy(slice, a.serverId) || !isManageable(findServer(slice, a.serverId))) return same(slice);
      const run = runOf(slice, a.serverId);
      let next = clearFailure(slice, a.serverId);
      if (run && run.operation === 'erase' && isFinished(run)) next = { ...next, deployment: null };
      next = { ...next, busy: withBusy(next.busy, a.serverId), reinstallServerId: null };
      return done(next, [{ kind: 'ownServer.erase', serverId: a.serverId, keepPackages: a.keepPackages }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.reinstallOpened': {
      const server = findServer(slice, a.serverId);
      if (!isManageable(server) || isBusy(slice, a.serverId) || runBusy(slice) || wizardOpen(slice)) return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId);
      const address = slice.detail?.server.id === a.serverId ? (slice.detail.address ?? '') : '';
      const next: OwnServersSlice = {
        ...clearFailure(slice, a.serverId),
        shareOpen: false,
        document: null,
        openGrantId: null,
        issuedGrantId: null,
        wizard: { ...closedWizard, step: 'choosePlan', redeployServerId: a.serverId, address, name: server!.name },
      };
      return done(next);
    }
    case 'ownServers.reinstallRequested': {
      const wizard = slice.wizard;
      if (wizard.step !== 'choosePlan' || wizard.busy || wizard.redeployServerId === null) return same(slice);
      if (tuningErrors(wizard.protocolId, wizard.tuning).length > 0) return same(slice);
      const confirmed: Action = { type: 'ownServers.reinstallConfirmed', serverId: wizard.redeployServerId };
      return done(
        slice,
        NO_EFFECTS,
        confirm(
          'serverDeploy.erase.reinstallConfirmTitle',
          'serverDeploy.erase.reinstallConfirmDetail',
          'serverDeploy.erase.reinstallConfirmAction',
          true,
          confirmed,
        ),
      );
    }
    case 'ownServers.reinstallConfirmed': {
      const wizard = slice.wizard;
      if (wizard.step !== 'choosePlan' || wizard.redeployServerId !== a.serverId || wizard.busy || isBusy(slice, a.serverId))
        return same(slice);
      let next = clearFailure(slice, a.serverId);
      if (runOf(next, a.serverId)) next = { ...next, deployment: null };
      next = {
        ...next,
        busy: withBusy(next.busy, a.serverId),
        reinstallServerId: a.serverId,
        wizard: { ...next.wizard, step: 'deploying', busy: true, serverId: a.serverId },
      };
      return done(next, [{ kind: 'ownServer.erase', serverId: a.serverId, keepPackages: false }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.forgetRequested':
    case 'ownServers.forgetConfirmed': {
      const server = findServer(slice, a.serverId);
      if (!server || server.state === 'deploying' || server.state === 'erasing') return same(slice);
      if (a.type === 'ownServers.forgetRequested') {
        const confirmed: Action = { type: 'ownServers.forgetConfirmed', serverId: a.serverId };
        return done(
          slice,
          NO_EFFECTS,
          confirm('serverDeploy.list.removeTitle', 'serverDeploy.list.removeMessage', 'serverDeploy.list.remove', true, confirmed),
        );
      }
      if (isBusy(slice, a.serverId)) return same(slice);
      const next = { ...clearFailure(slice, a.serverId), busy: withBusy(slice.busy, a.serverId) };
      return done(next, [{ kind: 'ownServer.forget', serverId: a.serverId }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.renameSubmitted': {
      if (isBusy(slice, a.serverId) || !findServer(slice, a.serverId) || a.name.trim() === '') return same(slice);
      const next = { ...clearFailure(slice, a.serverId), busy: withBusy(slice.busy, a.serverId) };
      return done(next, [{ kind: 'ownServer.rename', serverId: a.serverId, name: a.name }]);
    }
    case 'ownServers.renamed': {
      const next = { ...slice, busy: withoutBusy(slice.busy, a.server.id) };
      return done(next.servers.length === 0 ? { ...next, servers: [a.server] } : replaceServer(next, a.server, false));
    }
    case 'ownServers.accessChanged': {
      let next = replaceServer(slice, a.server, false);
      next = { ...next, accessSaving: withoutBusy(next.accessSaving, a.server.id) };
      if (hasSavedAccess(a.server)) {
        if (next.actionFailure?.serverId === a.server.id && needsAccess(next.actionFailure.error.safeCode))
          next = { ...next, actionFailure: null };
        const traffic = trafficEntry(next, a.server.id);
        if (traffic?.failure && needsAccess(traffic.failure.safeCode))
          next = updateTraffic(next, a.server.id, (entry) => ({ ...entry, failure: null }));
      }
      return done(next);
    }
    case 'ownServers.accessSaveRequested':
      // Saving starts afresh: whatever failure the form showed goes.
      if (slice.accessSaving.includes(a.serverId)) return same(slice);
      return done({ ...slice, actionFailure: null, accessSaving: [...slice.accessSaving, a.serverId] }, [
        { kind: 'ownServer.saveAccess', serverId: a.serverId, credential: a.credential },
      ]);
    case 'ownServers.accessForgetRequested':
      return findServer(slice, a.serverId) ? done(slice, [{ kind: 'ownServer.forgetAccess', serverId: a.serverId }]) : same(slice);
    case 'ownServers.actionFailed':
      return actionFailed(slice, a.serverId, a.kind, a.error);
    case 'ownServers.actionFailureDismissed':
      return slice.actionFailure ? done({ ...slice, actionFailure: null }) : same(slice);
    default:
      return null;
  }
}
