// Values derived from the own-server slice: what the screens show and the steps decide on.
import type { AppError } from '../../app-error';
import { needsAccess, type OwnServer, type OwnServerGrant, type OwnServerRun, type TrafficPeer } from '../../records/own-server';
import { routeName } from '../../shell/routes';
import type { OwnServersSlice, Wizard, Revocation, RevocationStep } from './model';

export const findServer = (slice: OwnServersSlice, id: string | null): OwnServer | null =>
  id === null ? null : (slice.servers.find((server) => server.id === id) ?? null);
export const isDeployed = (server: OwnServer | null) => server?.origin === 'deployed';
export const hasSavedAccess = (server: OwnServer | null) => server?.savedAccess === 'password' || server?.savedAccess === 'key';
export const isManageable = (server: OwnServer | null) => isDeployed(server) && !['deploying', 'erasing', 'erased'].includes(server!.state);
export const isShareable = (server: OwnServer | null) => isDeployed(server) && server!.state === 'ready';
export const wizardOpen = (slice: OwnServersSlice) => slice.wizard.step !== 'closed';
export const runBusy = (slice: OwnServersSlice) => slice.deployment?.runState === 'running';
export const runOf = (slice: OwnServersSlice, serverId: string | null) =>
  slice.deployment && slice.deployment.serverId === serverId ? slice.deployment : null;
export const isBusy = (slice: OwnServersSlice, serverId: string) => slice.busy.includes(serverId);
export const transcriptAvailable = (slice: OwnServersSlice, serverId: string | null) =>
  slice.journalSupported && serverId !== null && slice.transcriptServerId === serverId;
export const trafficEntry = (slice: OwnServersSlice, serverId: string | null) =>
  slice.traffic.find((entry) => entry.serverId === serverId) ?? null;

export function failurePlace(slice: OwnServersSlice): 'panel' | 'wizard' | 'list' | null {
  const failure = slice.actionFailure;
  if (!failure) return null;
  if (failure.serverId !== null && failure.serverId === slice.selectedId) return 'panel';
  if (wizardOpen(slice) && failure.serverId !== null && failure.serverId === slice.wizard.serverId) return 'wizard';
  return 'list';
}

export function hostKeyQuestion(wizard: Wizard): boolean {
  const probe = wizard.probe;
  return !!probe && !probe.running && !probe.failure && probe.fingerprint !== '' && !wizard.hostKeyDeclined;
}

export function accessFailure(slice: OwnServersSlice, serverId: string | null): AppError | null {
  if (serverId === null) return null;
  const failure = slice.actionFailure;
  if (failure && failure.serverId === serverId) return needsAccess(failure.error.safeCode) ? failure.error : null;
  const traffic = trafficEntry(slice, serverId)?.failure ?? null;
  return traffic && needsAccess(traffic.safeCode) ? traffic : null;
}

export interface GrantRow {
  readonly id: string;
  readonly kind: 'shared' | 'device' | 'other' | string;
  readonly name: string | null;
  readonly issuedAt: string | null;
  readonly variantLabel: string | null;
  readonly peer: TrafficPeer | null;
}

export function grantRows(slice: OwnServersSlice, serverId: string | null): GrantRow[] {
  if (serverId === null || serverId !== slice.selectedId) return [];
  const shared = (grant: OwnServerGrant, peer: TrafficPeer | null): GrantRow => ({
    id: grant.id,
    kind: 'shared',
    name: grant.name,
    issuedAt: grant.issuedAt,
    variantLabel: grant.variantLabel,
    peer,
  });
  const traffic = trafficEntry(slice, serverId);
  if (!traffic || traffic.readAt === '') return slice.grants.map((grant) => shared(grant, null));
  const rows: GrantRow[] = [];
  const named = new Set<string>();
  for (const peer of traffic.peers) {
    const grant = slice.grants.find((candidate) => candidate.id === peer.grantId);
    if (grant) {
      named.add(grant.id);
      rows.push(shared(grant, peer));
    } else if (peer.kind !== 'spare') {
      rows.push({ id: peer.grantId, kind: peer.kind, name: peer.name, issuedAt: peer.issuedAt, variantLabel: null, peer });
    }
  }
  for (const grant of slice.grants) if (!named.has(grant.id)) rows.push(shared(grant, null));
  return rows;
}

export const REVOCATION_STEPS: readonly RevocationStep[] = ['connecting', 'removing', 'checking', 'saving'];

export const revocationProgress = (revocation: Revocation) =>
  revocation.outcome === 'done' ? 1 : (REVOCATION_STEPS.indexOf(revocation.step) + 0.5) / 4;

/** Two server lists differ when a member that the screens show differs at some position. */
export function serversDiffer(a: readonly OwnServer[], b: readonly OwnServer[]): boolean {
  if (a.length !== b.length) return true;
  return a.some((server, index) => {
    const other = b[index]!;
    return (
      server.id !== other.id ||
      server.name !== other.name ||
      server.origin !== other.origin ||
      server.state !== other.state ||
      server.createdAt !== other.createdAt ||
      server.grantCount !== other.grantCount ||
      server.connected !== other.connected ||
      (server.failureCode ?? null) !== (other.failureCode ?? null)
    );
  });
}

/** Whether the shell shows the own-server settings: the settings tab on a route of the own-server family. */
export const ownServerScreenShown = (activeTab: string, settingsRoute: string) =>
  activeTab === 'settings' && routeName(settingsRoute).startsWith('serverDeploy');

/** The given run unless it is none, or an older revision of the same server's run. */
export function newerRun(current: OwnServerRun | null, given: OwnServerRun | null): OwnServerRun | null {
  if (given === null) return current;
  if (current && given.serverId === current.serverId && given.revision < current.revision) return current;
  return given;
}
