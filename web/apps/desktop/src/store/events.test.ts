import { describe, expect, it } from 'vitest';
import { proxyRecord } from './records/proxy';
import { engineEventActions, trayCommandActions } from './events';

const tunnel = { state: 'connected', locationId: 'de-1', protocolId: 'awg', since: '2026-12-18T10:00:00Z', carriesDatagrams: true };
const snapshotOf = {
  phase: 'connected',
  locationId: 'de-1',
  protocolId: 'awg',
  phaseKey: null,
  connectedAtUnixMs: Date.parse('2026-12-18T10:00:00Z'),
  safeErrorCode: null,
  carriesDatagrams: true,
  traffic: null,
};
const noLease = { held: false, grantedVariantId: null, grantedVariantRank: null, grantedVariantLabel: null };
const idleUpdate = { phase: 'upToDate', version: null, percent: null, mandatory: false, safeErrorCode: null, serviceVersion: '1.0.106' };

describe('engine events to actions', () => {
  it.each([
    ['state', { tunnel }, [{ type: 'service.statusChanged', snapshot: snapshotOf }]],
    [
      'state with a tunnel state the protocol does not list',
      { event: 'state', tunnel: { state: 'hibernating', failure: { safeCode: 'internal' } } },
      [
        {
          type: 'service.statusChanged',
          snapshot: {
            ...snapshotOf,
            phase: 'failed',
            locationId: null,
            protocolId: null,
            connectedAtUnixMs: null,
            safeErrorCode: 'internal',
            carriesDatagrams: null,
          },
        },
      ],
    ],
    ['connectionMode', { connectionMode: { mode: 'tun' } }, [{ type: 'service.connectionModeChanged', status: { mode: 'tun' } }]],
    ['killswitch', { killswitch: { mode: 'auto', engaged: true } }, [{ type: 'service.killSwitchChanged', mode: 'auto', engaged: true }]],
    [
      'killswitch with the local network',
      { event: 'killswitch', killswitch: { mode: 'always_on', engaged: false, allowLocalNetwork: true } },
      [{ type: 'service.killSwitchChanged', mode: 'always_on', engaged: false, allowLocalNetwork: true }],
    ],
    ['update', { update: { phase: 'idle', currentVersion: '1.0.106' } }, [{ type: 'update.statusChanged', ...idleUpdate }]],
    [
      'lease',
      { lease: { variantId: 'v2', variantRank: 2, variantLabel: 'Strong' } },
      [{ type: 'service.leaseChanged', held: true, grantedVariantId: 'v2', grantedVariantRank: 2, grantedVariantLabel: 'Strong' }],
    ],
    ['lease without a lease', { event: 'lease' }, [{ type: 'service.leaseChanged', ...noLease }]],
    [
      'snapshot',
      {
        snapshot: {
          tunnel,
          killswitch: { mode: 'off', engaged: false },
          update: { phase: 'idle', currentVersion: '1.0.106' },
          lease: null,
        },
      },
      [
        { type: 'service.statusChanged', snapshot: snapshotOf },
        { type: 'service.killSwitchChanged', mode: 'off', engaged: false },
        { type: 'update.statusChanged', ...idleUpdate },
        { type: 'service.leaseChanged', ...noLease },
      ],
    ],
    [
      'auth signed in',
      { auth: { state: 'signed-in', account: { fingerprint: 'acct-1' } } },
      [{ type: 'session.established', accountLabel: 'acct-1', enrollmentProblem: null }],
    ],
    ['auth pending', { auth: { state: 'pending' } }, [{ type: 'session.signInPending' }]],
    [
      'auth signed out by revocation',
      { auth: { state: 'signed-out', signedOutReason: 'device_revoked' } },
      [{ type: 'session.cleared', signedOutReason: 'device_revoked' }],
    ],
    [
      'auth web sign-in refused',
      { auth: { state: 'signed-out', webRequestId: 'w1', webSignInFailure: 'blocked_by_policy' } },
      [{ type: 'session.webSignInEnded', requestId: 'w1', reason: 'failed' }],
    ],
    [
      'traffic',
      { traffic: { rxBytes: 10, txBytes: 5, rxBytesPerSecond: 1, txBytesPerSecond: 2, sampledAt: 'garbage' } },
      [
        {
          type: 'service.trafficSampled',
          sample: { rxBytes: 10, txBytes: 5, rxBytesPerSecond: 1, txBytesPerSecond: 2, sampledAtUnixMs: 0 },
        },
      ],
    ],
    [
      'catalog without a time',
      { catalog: { locations: [{ id: 'nl-1', country: 'Netherlands', city: 'Amsterdam', recommended: true }] } },
      [expect.objectContaining({ type: 'catalog.loaded', recommendedLocationId: 'nl-1', cachedAtUnixMs: null, fromCache: false })],
    ],
    ['proxies', { proxies: [{ id: 'p1' }, { name: 'no id' }] }, [{ type: 'proxy.listChanged', proxies: [proxyRecord({ id: 'p1' })] }]],
    ['ownServers', { ownServers: [{ id: 's1' }] }, [{ type: 'ownServers.listChanged', servers: [{ id: 's1' }] }]],
    ['splittunnel', { splitTunnel: { mode: 'off' } }, [{ type: 'splitTunnel.stateChanged', status: { mode: 'off' } }]],
    [
      'notifications',
      { notifications: { revision: 'r2', unread: 3 } },
      [{ type: 'notifications.changed', revision: 'r2', unreadCount: 3 }],
    ],
    [
      'ownServerDeployment asking about the host key',
      { ownServerDeployment: { serverId: 's1', state: 'awaiting_host_key', question: { fingerprint: 'SHA256:x' } } },
      [{ type: 'ownServers.hostKeyQuestioned', serverId: 's1', fingerprint: 'SHA256:x', algorithm: null }],
    ],
    [
      'ownServerDeployment moving on',
      {
        ownServerDeployment: {
          serverId: 's1',
          operation: 'deploy',
          state: 'running',
          revision: 4,
          stages: [{ stage: 'keys', status: 'done' }],
        },
      },
      [
        {
          type: 'ownServers.deploymentChanged',
          deployment: expect.objectContaining({
            serverId: 's1',
            runState: 'running',
            revision: 4,
            stages: [expect.objectContaining({ stage: 'keys', status: 'done' })],
          }),
        },
      ],
    ],
    [
      'ownServerGrantRevocation',
      { ownServerGrantRevocation: { serverId: 's1', grantId: 'g1', phase: 'done', alreadyGone: 'yes' } },
      [
        {
          type: 'ownServers.grantRevocationChanged',
          serverId: 's1',
          grantId: 'g1',
          phase: 'done',
          startedAtMs: null,
          code: null,
          alreadyGone: false,
        },
      ],
    ],
    ['proxyRotation', { proxyRotation: {} }, []],
    ['an unknown event', { event: 'weather' }, []],
    ['an empty event name', { event: '' }, []],
    ['no event name', { seq: 3 }, []],
  ])('%s', (name, members, expected) => {
    const event = 'event' in members || 'seq' in members ? members : { event: name.split(' ')[0], seq: 1, ...members };
    expect(engineEventActions(event)).toEqual(expected);
  });

  it('ignores what is not an object', () => {
    for (const event of [null, 'state', 7, [{ event: 'state' }]]) expect(engineEventActions(event)).toEqual([]);
  });
});

describe('tray commands to actions', () => {
  it.each([
    ['settings', null, 'nl-1', [{ type: 'shell.navigateTo', tab: 'settings' }]],
    ['locations', null, 'nl-1', [{ type: 'shell.locationPickerOpened' }]],
    ['connect', null, 'nl-1', [{ type: 'connection.connectRequested', locationId: 'nl-1' }]],
    ['connect', null, null, [{ type: 'shell.locationPickerOpened' }]],
    ['disconnect', null, 'nl-1', [{ type: 'connection.disconnectRequested' }]],
    ['update', null, null, [{ type: 'update.applyRequested' }]],
    ['location', 'de-2', 'nl-1', [{ type: 'connection.connectRequested', locationId: 'de-2' }]],
    ['location', null, 'nl-1', []],
    ['reboot', null, 'nl-1', []],
  ])('%s (event location %s, selected %s)', (command, locationId, selected, expected) => {
    expect(trayCommandActions({ command, locationId }, selected)).toEqual(expected);
  });
});
