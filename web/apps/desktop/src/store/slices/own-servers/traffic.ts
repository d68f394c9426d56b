// The traffic read from each server and the update of its installer.
import type { OwnServerTrafficReport } from '../../records/own-server';
import { NO_EFFECTS, type Action } from '../../types';
import { CLOSE_CONFIRMATION, actionFailed, clearFailure, confirm, done, needsAccessFailure, same, type Result } from './common';
import { findServer, hasSavedAccess, trafficEntry } from './derived';
import type { OwnServersSlice, TrafficEntry } from './model';

export function updateTraffic(slice: OwnServersSlice, serverId: string, patch: (entry: TrafficEntry) => TrafficEntry): OwnServersSlice {
  const existing = trafficEntry(slice, serverId);
  const entry = patch(
    existing ?? {
      serverId,
      requestId: 0,
      loading: false,
      supported: false,
      retainedDays: 0,
      readAt: '',
      stale: false,
      peers: [],
      failure: null,
      installer: null,
      installerUpdating: false,
    },
  );
  const traffic = existing ? slice.traffic.map((candidate) => (candidate === existing ? entry : candidate)) : [...slice.traffic, entry];
  return { ...slice, traffic };
}

function trafficAnswered(slice: OwnServersSlice, report: OwnServerTrafficReport, patch: Partial<TrafficEntry>): OwnServersSlice {
  let next = slice;
  if (report.serverId === slice.selectedId) {
    const names = new Map(report.peers.filter((peer) => peer.name !== '').map((peer) => [peer.grantId, peer.name]));
    if (slice.grants.some((grant) => names.has(grant.id) && names.get(grant.id) !== grant.name)) {
      next = { ...next, grants: slice.grants.map((grant) => (names.has(grant.id) ? { ...grant, name: names.get(grant.id)! } : grant)) };
    }
  }
  return updateTraffic(next, report.serverId, (entry) => ({
    ...entry,
    supported: report.supported,
    retainedDays: report.retainedDays,
    readAt: report.readAt,
    stale: report.stale,
    peers: report.peers,
    installer: report.installer,
    loading: false,
    failure: null,
    ...patch,
  }));
}

/** Traffic and installer updates. */
export function trafficStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'ownServers.trafficRequested': {
      const refresh = a.refresh === true;
      const entry = trafficEntry(slice, a.serverId);
      if (refresh) {
        if (entry?.loading) return same(slice);
        const server = findServer(slice, a.serverId);
        if (server && !hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId);
      }
      const requestId = (entry?.requestId ?? 0) + 1;
      const next = updateTraffic(slice, a.serverId, (current) => ({ ...current, requestId, loading: true, failure: null }));
      return done(next, [{ kind: 'ownServer.traffic', serverId: a.serverId, requestId, refresh }]);
    }
    case 'ownServers.trafficLoaded': {
      const entry = trafficEntry(slice, a.traffic.serverId);
      if (a.requestId !== undefined && entry && entry.requestId !== a.requestId) return same(slice);
      return done(trafficAnswered(slice, a.traffic, {}));
    }
    case 'ownServers.trafficFailed': {
      const entry = trafficEntry(slice, a.serverId);
      if (a.requestId !== undefined && entry && entry.requestId !== a.requestId) return same(slice);
      return done(updateTraffic(slice, a.serverId, (current) => ({ ...current, loading: false, failure: a.error })));
    }
    case 'ownServers.installerUpdateRequested':
    case 'ownServers.installerUpdateConfirmed': {
      const server = findServer(slice, a.serverId);
      const confirming = a.type === 'ownServers.installerUpdateConfirmed';
      if (!server || trafficEntry(slice, a.serverId)?.installerUpdating)
        return confirming ? done(slice, NO_EFFECTS, CLOSE_CONFIRMATION) : same(slice);
      if (!hasSavedAccess(server)) {
        const failed = needsAccessFailure(slice, a.serverId);
        return confirming ? { ...failed, shell: { ...failed.shell, ...CLOSE_CONFIRMATION } } : failed;
      }
      if (!confirming) {
        const confirmed: Action = { type: 'ownServers.installerUpdateConfirmed', serverId: a.serverId };
        return done(
          slice,
          NO_EFFECTS,
          confirm(
            'serverDeploy.share.historyUpdateConfirm',
            'serverDeploy.installer.updateMessage',
            'serverDeploy.share.historyUpdate',
            false,
            confirmed,
          ),
        );
      }
      const next = updateTraffic(clearFailure(slice, a.serverId), a.serverId, (entry) => ({
        ...entry,
        installerUpdating: true,
        failure: null,
      }));
      return done(next, [{ kind: 'ownServer.updateInstaller', serverId: a.serverId }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.installerUpdated':
      return done(trafficAnswered(slice, a.traffic, { installerUpdating: false }));
    case 'ownServers.installerUpdateFailed': {
      const next = updateTraffic(slice, a.serverId, (entry) => ({ ...entry, installerUpdating: false }));
      return actionFailed(next, a.serverId, 'installer', a.error);
    }
    default:
      return null;
  }
}
