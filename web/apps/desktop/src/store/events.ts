import type { TrayCommandPayload } from '../host/adapter';
import { mapRun } from './records/own-server';
import { statusActions } from './records/sign-in';
import { proxyRecords } from './records/proxy';
import { connectionModeStatus, killSwitchRecord, leaseRecord, trafficSample, tunnelSnapshot } from './records/tunnel';
import { isRow, list, nonEmpty, num, parseDate, row, text } from './records/values';
import { catalogEventLoaded } from './slices/catalog';
import { updateStatus } from './slices/update';
import type { Action } from './types';

type EventMapping = (event: Readonly<Record<string, unknown>>) => Action[];

const status = (tunnel: unknown): Action => ({ type: 'service.statusChanged', snapshot: tunnelSnapshot(tunnel) });
const killSwitch = (value: unknown): Action => ({ type: 'service.killSwitchChanged', ...killSwitchRecord(value) });
const update = (value: unknown): Action => ({ type: 'update.statusChanged', ...updateStatus(value) });
const lease = (value: unknown): Action => ({ type: 'service.leaseChanged', ...leaseRecord(value ?? null) });

// The records of proxies, own servers and split tunnelling are read by their own slices; these pass them on whole.
const ENGINE_EVENTS: Readonly<Record<string, EventMapping>> = {
  state: (event) => [status(event.tunnel)],
  connectionMode: (event) => [{ type: 'service.connectionModeChanged', status: connectionModeStatus(event.connectionMode) }],
  killswitch: (event) => [killSwitch(event.killswitch)],
  update: (event) => [update(event.update)],
  lease: (event) => [lease(event.lease)],
  snapshot: (event) => {
    const snapshot = row(event.snapshot);
    return [status(snapshot.tunnel), killSwitch(snapshot.killswitch), update(snapshot.update), lease(snapshot.lease)];
  },
  auth: (event) => statusActions(event.auth),
  traffic: (event) => {
    const sample = trafficSample(event.traffic);
    return sample ? [{ type: 'service.trafficSampled', sample }] : [];
  },
  catalog: (event) => [catalogEventLoaded(event.catalog, event.at)],
  proxies: (event) => [{ type: 'proxy.listChanged', proxies: proxyRecords(event.proxies) }],
  ownServers: (event) => [{ type: 'ownServers.listChanged', servers: list(event.ownServers) }],
  splittunnel: (event) => [{ type: 'splitTunnel.stateChanged', status: event.splitTunnel ?? null }],
  notifications: (event) => {
    const notifications = row(event.notifications);
    // A count: what is not a whole number of zero or more would show on the badge and make later counts look new.
    const unread = Math.max(0, Math.trunc(num(notifications.unread) ?? 0));
    return [{ type: 'notifications.changed', revision: text(notifications.revision), unreadCount: unread }];
  },
  ownServerDeployment: (event) => {
    const deployment = row(event.ownServerDeployment);
    if (deployment.state === 'awaiting_host_key' && isRow(deployment.question)) {
      return [
        {
          type: 'ownServers.hostKeyQuestioned',
          serverId: text(deployment.serverId),
          fingerprint: text(deployment.question.fingerprint),
          algorithm: text(deployment.question.algorithm),
        },
      ];
    }
    return [{ type: 'ownServers.deploymentChanged', deployment: mapRun(deployment) }];
  },
  ownServerGrantRevocation: (event) => {
    const revocation = row(event.ownServerGrantRevocation);
    return [
      {
        type: 'ownServers.grantRevocationChanged',
        serverId: text(revocation.serverId),
        grantId: text(revocation.grantId),
        phase: text(revocation.phase),
        startedAtMs: parseDate(revocation.startedAt),
        code: text(revocation.code),
        alreadyGone: revocation.alreadyGone === true,
      },
    ];
  },
};

/** The actions for one engine event, in the order they are to be dispatched. */
export function engineEventActions(event: unknown): Action[] {
  if (!isRow(event)) return [];
  const name = nonEmpty(event.event);
  if (name === null || !Object.hasOwn(ENGINE_EVENTS, name)) return [];
  return ENGINE_EVENTS[name]!(event);
}

/** The actions for a tray command, given the location selected when it arrived. */
export function trayCommandActions(payload: TrayCommandPayload, selectedLocationId: string | null): Action[] {
  switch (payload?.command) {
    case 'settings':
      return [{ type: 'shell.navigateTo', tab: 'settings' }];
    case 'locations':
      return [{ type: 'shell.locationPickerOpened' }];
    case 'connect':
      return selectedLocationId !== null
        ? [{ type: 'connection.connectRequested', locationId: selectedLocationId }]
        : [{ type: 'shell.locationPickerOpened' }];
    case 'disconnect':
      return [{ type: 'connection.disconnectRequested' }];
    case 'update':
      return [{ type: 'update.applyRequested' }];
    case 'location':
      return typeof payload.locationId === 'string' && payload.locationId !== ''
        ? [{ type: 'connection.connectRequested', locationId: payload.locationId }]
        : [];
    default:
      return [];
  }
}
