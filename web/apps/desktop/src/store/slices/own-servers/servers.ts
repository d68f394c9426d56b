// The server list, the selection and its detail, and whether the own-server screen is on view.
import { mapServers } from '../../records/own-server';
import { routeName } from '../../shell/routes';
import type { Action } from '../../types';
import { done, replaceList, reportFailure, same, select, selectionReset, withoutBusy, type Result } from './common';
import { failurePlace, newerRun, serversDiffer } from './derived';
import { unavailableOwnServers, type OwnServersSlice } from './model';

/** The list and the selected server. */
export function serversStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'service.linkChanged':
      return a.link === 'ready' && slice.supported ? done(slice, [{ kind: 'ownServer.load' }]) : same(slice);
    case 'shell.settingsRouteOpened':
      if (!routeName(a.route).startsWith('serverDeploy') || !slice.supported || slice.screenShown) return same(slice);
      return done(slice, [{ kind: 'ownServer.load' }, { kind: 'ownServer.loadJournal' }]);
    case 'ownServers.refreshRequested':
      return slice.supported ? done(slice, [{ kind: 'ownServer.load' }]) : same(slice);
    case 'ownServers.loaded':
      return done(replaceList(slice, mapServers(a.servers), false));
    case 'ownServers.listChanged': {
      const servers = mapServers(a.servers);
      return serversDiffer(slice.servers, servers) ? done(replaceList(slice, servers, true)) : same(slice);
    }
    case 'ownServers.forgotten': {
      const next = replaceList(
        slice,
        slice.servers.filter((server) => server.id !== a.serverId),
        true,
      );
      return done({ ...next, busy: withoutBusy(next.busy, a.serverId) });
    }
    case 'ownServers.loadFailed':
      return done({ ...slice, phase: { kind: 'error', failure: a.error } });
    case 'ownServers.unavailable':
      return done({ ...unavailableOwnServers, screenShown: slice.screenShown });
    case 'ownServers.selected':
      return select(slice, a.serverId);
    case 'ownServers.selectionCleared': {
      if (slice.selectedId === null && !slice.detail && !slice.document) return same(slice);
      const next: OwnServersSlice = {
        ...slice,
        ...selectionReset,
        selectedId: null,
        detailLoading: false,
        grantsLoading: false,
        shareOpen: false,
      };
      return done(failurePlace(slice) === 'panel' ? { ...next, actionFailure: null } : next);
    }
    case 'ownServers.detailLoaded': {
      if (!a.detail || a.detail.server.id !== slice.selectedId) return same(slice);
      return done({
        ...slice,
        detail: a.detail,
        detailLoading: false,
        detailError: null,
        deployment: newerRun(slice.deployment, a.deployment),
      });
    }
    case 'ownServers.detailFailed': {
      if (a.serverId !== slice.selectedId) return same(slice);
      const next = { ...slice, detailLoading: false };
      return reportFailure(next, (s) => ({ ...s, detailError: a.error }), 'ownServers.detailFailed', a.error);
    }
    case 'ownServers.screenShown':
      return a.shown === slice.screenShown ? same(slice) : done({ ...slice, screenShown: a.shown });
    default:
      return null;
  }
}
