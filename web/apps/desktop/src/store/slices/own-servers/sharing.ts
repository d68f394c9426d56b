// Sharing a server: its grants, their revocation, and the connection document of a grant.
import { safeCodeError } from '../../app-error';
import { NO_EFFECTS, type Action, type Effect } from '../../types';
import { CLOSE_CONFIRMATION, clearFailure, confirm, done, needsAccessFailure, same, type Result } from './common';
import { REVOCATION_STEPS, findServer, grantRows, hasSavedAccess, isShareable, trafficEntry } from './derived';
import type { OwnServersSlice, Revocation, RevocationStep } from './model';
import { updateTraffic } from './traffic';

const rowOf = (slice: OwnServersSlice, serverId: string, grantId: string) => {
  const rows = grantRows(slice, serverId);
  const index = rows.findIndex((candidate) => candidate.id === grantId);
  return { rows, row: index < 0 ? null : rows[index]!, index };
};

const revocationRunning = (slice: OwnServersSlice) => slice.revocation?.outcome === 'running';

function closedIfGrant(slice: OwnServersSlice, grantId: string): OwnServersSlice {
  let next = slice;
  if (next.document?.grantId === grantId) next = { ...next, document: null };
  if (next.openGrantId === grantId) next = { ...next, openGrantId: null };
  if (next.issuedGrantId === grantId) next = { ...next, issuedGrantId: null };
  return next;
}

const KNOWN_STEPS: ReadonlySet<string | null> = new Set(REVOCATION_STEPS);
// The engine names the revocation's phase in free text; only the steps we show are taken as steps.
const isRevocationStep = (phase: string | null): phase is RevocationStep => KNOWN_STEPS.has(phase);

/** The share screen, grants, revocations and documents. */
export function sharingStep(slice: OwnServersSlice, a: Action): Result | null {
  switch (a.type) {
    case 'ownServers.shareOpened':
      if (slice.shareOpen || !isShareable(findServer(slice, slice.selectedId))) return same(slice);
      return done({ ...slice, shareOpen: true });
    case 'ownServers.shareClosed':
      if (!slice.shareOpen) return same(slice);
      return done({ ...slice, shareOpen: false, document: null, openGrantId: null, issuedGrantId: null, revocation: null });
    case 'ownServers.grantsLoaded': {
      if (a.serverId !== slice.selectedId) return same(slice);
      let revocation = slice.revocation;
      if (
        revocation &&
        revocation.outcome === 'running' &&
        revocation.serverId === a.serverId &&
        slice.grants.some((grant) => grant.id === revocation!.grantId) &&
        !a.grants.some((grant) => grant.id === revocation!.grantId)
      ) {
        revocation = { ...revocation, outcome: 'done', step: 'saving' };
      }
      return done({ ...slice, grants: a.grants, grantsLoading: false, grantsError: null, pendingRevokeGrantId: null, revocation });
    }
    case 'ownServers.grantsFailed':
      if (a.serverId !== slice.selectedId) return same(slice);
      return done({ ...slice, grants: [], grantsLoading: false, grantsError: a.error, pendingRevokeGrantId: null });
    case 'ownServers.grantIssueRequested': {
      if (slice.grantsLoading || a.name.trim() === '' || !isShareable(findServer(slice, a.serverId))) return same(slice);
      const next = { ...clearFailure(slice, a.serverId), grantsLoading: true, grantsError: null };
      return done(next, [{ kind: 'ownServer.issueGrant', serverId: a.serverId, name: a.name.trim(), variantId: a.variantId }]);
    }
    case 'ownServers.grantIssued': {
      if (a.serverId !== slice.selectedId) return same(slice);
      const next: OwnServersSlice = {
        ...slice,
        grants: [...slice.grants, a.grant],
        grantsLoading: false,
        issuedGrantId: a.grant.id,
        openGrantId: a.grant.id,
        document: null,
      };
      return done(next, [{ kind: 'ownServer.produceDocument', serverId: a.serverId, grantId: a.grant.id }]);
    }
    case 'ownServers.grantRevokeRequested':
    case 'ownServers.grantRevokeConfirmed': {
      const server = findServer(slice, a.serverId);
      if (!isShareable(server) || revocationRunning(slice)) return same(slice);
      const { row, index, rows } = rowOf(slice, a.serverId, a.grantId);
      if (row?.kind === 'device') return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId);
      if (a.type === 'ownServers.grantRevokeRequested') {
        const confirmed: Action = { type: 'ownServers.grantRevokeConfirmed', serverId: a.serverId, grantId: a.grantId };
        return done(
          { ...slice, pendingRevokeGrantId: a.grantId },
          NO_EFFECTS,
          confirm('serverDeploy.share.revoke', 'serverDeploy.share.revokeMessage', 'serverDeploy.share.revoke', true, confirmed),
        );
      }
      const revocation: Revocation = {
        serverId: a.serverId,
        grantId: a.grantId,
        grantName: row?.name || row?.id || '',
        position: index < 0 ? rows.length : index,
        step: 'connecting',
        outcome: 'running',
        alreadyGone: false,
        error: null,
        startedAtMs: null,
      };
      const next = closedIfGrant(
        { ...clearFailure(slice, a.serverId), grantsLoading: true, revocation, pendingRevokeGrantId: null },
        a.grantId,
      );
      return done(next, [{ kind: 'ownServer.revokeGrant', serverId: a.serverId, grantId: a.grantId }], CLOSE_CONFIRMATION);
    }
    case 'ownServers.grantRevoked': {
      let next = slice;
      const revocation = next.revocation;
      if (revocation && revocation.outcome === 'running' && revocation.grantId === a.grantId && revocation.serverId === a.serverId) {
        next = { ...next, revocation: { ...revocation, outcome: 'done', step: 'saving' } };
      }
      if (a.serverId === next.selectedId) next = { ...next, grants: a.grants, grantsLoading: false };
      if (trafficEntry(next, a.serverId)?.peers.some((peer) => peer.grantId === a.grantId)) {
        next = updateTraffic(next, a.serverId, (entry) => ({ ...entry, peers: entry.peers.filter((peer) => peer.grantId !== a.grantId) }));
      }
      return done(next);
    }
    case 'ownServers.grantRevocationChanged': {
      if (a.serverId === null || a.grantId === null || a.phase === null) return same(slice);
      let revocation = slice.revocation;
      const own = revocation && revocation.outcome === 'running' && revocation.serverId === a.serverId && revocation.grantId === a.grantId;
      if (!own) {
        if (a.serverId !== slice.selectedId || revocationRunning(slice)) return same(slice);
        const { row, index } = rowOf(slice, a.serverId, a.grantId);
        if (!row) return same(slice);
        revocation = {
          serverId: a.serverId,
          grantId: a.grantId,
          grantName: row.name || row.id,
          position: index,
          step: 'connecting',
          outcome: 'running',
          alreadyGone: false,
          error: null,
          startedAtMs: null,
        };
      }
      const current = revocation!;
      const startedAtMs = a.startedAtMs ?? current.startedAtMs;
      let updated: Revocation;
      if (isRevocationStep(a.phase)) {
        if (own && current.step === a.phase && current.startedAtMs === startedAtMs) return same(slice);
        updated = { ...current, step: a.phase, startedAtMs };
      } else if (a.phase === 'done') {
        updated = { ...current, step: 'saving', outcome: 'done', alreadyGone: a.alreadyGone, startedAtMs };
      } else if (a.phase === 'failed') {
        updated = { ...current, outcome: 'failed', error: safeCodeError(a.code), startedAtMs };
      } else {
        return same(slice);
      }
      return done({ ...slice, revocation: updated });
    }
    case 'ownServers.grantRevocationDismissed':
      return slice.revocation && slice.revocation.outcome !== 'running' ? done({ ...slice, revocation: null }) : same(slice);
    case 'ownServers.grantRenameSubmitted': {
      const server = findServer(slice, a.serverId);
      if (a.serverId !== slice.selectedId || slice.grantsLoading || a.name.trim() === '' || !isShareable(server)) return same(slice);
      if (!rowOf(slice, a.serverId, a.grantId).row) return same(slice);
      if (!hasSavedAccess(server)) return needsAccessFailure(slice, a.serverId);
      const next = { ...clearFailure(slice, a.serverId), grantsLoading: true };
      return done(next, [{ kind: 'ownServer.renameGrant', serverId: a.serverId, grantId: a.grantId, name: a.name.trim() }]);
    }
    case 'ownServers.grantRenamed': {
      if (a.serverId !== slice.selectedId) return same(slice);
      let next: OwnServersSlice = {
        ...slice,
        grants: slice.grants.map((grant) => (grant.id === a.grant.id ? a.grant : grant)),
        grantsLoading: false,
      };
      if (trafficEntry(next, a.serverId)?.peers.some((peer) => peer.grantId === a.grant.id)) {
        next = updateTraffic(next, a.serverId, (entry) => ({
          ...entry,
          peers: entry.peers.map((peer) => (peer.grantId === a.grant.id ? { ...peer, name: a.grant.name ?? '' } : peer)),
        }));
      }
      return done(next);
    }
    case 'ownServers.documentRequested': {
      const server = findServer(slice, a.serverId);
      if (!isShareable(server) || a.serverId !== slice.selectedId || slice.openGrantId === a.grantId) return same(slice);
      const { row } = rowOf(slice, a.serverId, a.grantId);
      if (row && (row.kind === 'device' || row.kind === 'other')) return done({ ...slice, openGrantId: a.grantId, document: null });
      const held = slice.document?.grantId === a.grantId ? slice.document : null;
      const effects: Effect[] = held ? [] : [{ kind: 'ownServer.produceDocument', serverId: a.serverId, grantId: a.grantId }];
      return done({ ...slice, openGrantId: a.grantId, document: held }, effects);
    }
    case 'ownServers.documentProduced':
      return a.document && a.document.grantId === slice.openGrantId ? done({ ...slice, document: a.document }) : same(slice);
    case 'ownServers.documentDismissed':
      return slice.openGrantId !== null || slice.document ? done({ ...slice, openGrantId: null, document: null }) : same(slice);
    case 'ownServers.documentCopyRequested':
      return slice.document ? done(slice, [{ kind: 'ownServer.copyDocument', text: slice.document.text }]) : same(slice);
    case 'ownServers.documentSaveRequested': {
      const document = slice.document;
      if (!document) return same(slice);
      return done(slice, [{ kind: 'ownServer.saveDocument', fileName: document.fileName, text: document.text }]);
    }
    default:
      return null;
  }
}
