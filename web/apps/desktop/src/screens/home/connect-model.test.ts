import { describe, expect, it } from 'vitest';
import { location } from '../../../test/locations';
import { box } from '../../../test/own-servers';
import { stateWith } from '../../../test/store-harness';
import type { OwnServer } from '../../store/records/own-server';
import { initialConnection } from '../../store/slices/connection';
import { initialSettings } from '../../store/slices/settings';
import { connectModel, keptConnectModel } from './connect-model';

const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE' });
const ready = { ...initialConnection, link: 'ready' };
const withMode = (mode: string, systemProxyFailed = false) => ({
  connectionMode: { ...initialSettings.connectionMode, status: { mode }, systemProxyFailed },
});

describe('the connect model', () => {
  it.each([
    {
      name: 'empty catalog: blocked for no servers, a press says no location is chosen',
      state: stateWith({ connection: ready }),
      expected: {
        controlPhase: 'disconnected',
        blockReason: 'noServers',
        actionTitle: 'home.connect',
        statusTitle: 'home.unprotected',
        press: { type: 'connection.actionRefused', reason: 'noLocationChosen' },
      },
    },
    {
      name: 'service link down: the failed look and a refusal for the link',
      state: stateWith({ catalog: { locations: [berlin], selectedLocationId: 'de-ber' } }),
      expected: {
        controlPhase: 'failed',
        blockReason: null,
        actionTitle: 'home.connect',
        statusTitle: 'home.status.serviceUnreachable',
        press: { type: 'connection.actionRefused', reason: 'serviceLinkDown' },
      },
    },
    {
      name: 'a chosen location connects',
      state: stateWith({ connection: ready, catalog: { locations: [berlin], selectedLocationId: 'de-ber' } }),
      expected: {
        controlPhase: 'disconnected',
        blockReason: null,
        actionTitle: 'home.connect',
        statusTitle: 'home.unprotected',
        press: { type: 'connection.connectRequested', locationId: 'de-ber' },
      },
    },
    {
      name: 'a location in maintenance blocks a new connection but still lets the reducer decide',
      state: stateWith({
        connection: ready,
        catalog: { locations: [{ ...berlin, availability: 'maintenance' }], selectedLocationId: 'de-ber' },
      }),
      expected: {
        controlPhase: 'disconnected',
        blockReason: 'maintenance',
        actionTitle: 'home.connect',
        statusTitle: 'home.unprotected',
        press: { type: 'connection.connectRequested', locationId: 'de-ber' },
      },
    },
    {
      name: 'connected to a location in maintenance: no block, a press disconnects',
      state: stateWith({
        connection: { ...ready, reported: 'connected' },
        catalog: { locations: [{ ...berlin, availability: 'maintenance' }], selectedLocationId: 'de-ber' },
        settings: withMode('tun'),
      }),
      expected: {
        controlPhase: 'connected',
        blockReason: null,
        actionTitle: 'home.disconnect',
        statusTitle: 'home.protected',
        press: { type: 'connection.disconnectRequested' },
      },
    },
    {
      name: 'connecting: the press cancels',
      state: stateWith({ connection: { ...ready, intent: 'connecting' }, catalog: { locations: [berlin], selectedLocationId: 'de-ber' } }),
      expected: {
        controlPhase: 'preparing',
        blockReason: null,
        actionTitle: 'home.cancel',
        statusTitle: 'home.preparation',
        press: { type: 'connection.disconnectRequested' },
      },
    },
    {
      name: 'connected through a system proxy that was not applied',
      state: stateWith({
        connection: { ...ready, reported: 'connected' },
        catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
        settings: withMode('system_proxy', true),
      }),
      expected: {
        controlPhase: 'connected',
        blockReason: null,
        actionTitle: 'home.disconnect',
        statusTitle: 'systemProxy.notApplied',
        press: { type: 'connection.disconnectRequested' },
      },
    },
  ])('$name', ({ state, expected }) => {
    const model = connectModel(state);
    expect({
      controlPhase: model.controlPhase,
      blockReason: model.blockReason,
      actionTitle: model.actionTitle,
      statusTitle: model.statusTitle,
      press: model.press,
    }).toEqual(expected);
  });
});

describe('the kept connect model', () => {
  const connected = {
    connection: { ...ready, reported: 'connected' as const },
    catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
  };
  const sample = (rxBytes: number) => ({ rxBytes, txBytes: 0, rxBytesPerSecond: 0, txBytesPerSecond: 0, sampledAtUnixMs: rxBytes });

  it('is the same object while nothing in it changed, a new one when something did', () => {
    const select = keptConnectModel();
    const first = select(stateWith({ ...connected, traffic: { history: [sample(1)] } }));
    expect(select(stateWith({ ...connected, traffic: { history: [sample(1), sample(2)] } }))).toBe(first);

    const chosenElsewhere = select(stateWith({ ...connected, catalog: { locations: [berlin], selectedLocationId: null } }));
    expect(chosenElsewhere).not.toBe(first);
    expect(chosenElsewhere.location).toBeNull();
    const disconnected = select(stateWith({ connection: ready, catalog: connected.catalog }));
    expect(disconnected.press).toEqual({ type: 'connection.connectRequested', locationId: 'de-ber' });
    expect(select(stateWith({ connection: connected.connection, catalog: connected.catalog }))).toEqual(first);
  });

  it('stays the same object across traffic samples while an own server is chosen, and follows a change of it', () => {
    const onBox = (servers: readonly OwnServer[], rxBytes: number) =>
      stateWith({
        connection: connected.connection,
        catalog: { locations: [berlin], selectedLocationId: 'selfhost:s1' },
        ownServers: { servers },
        traffic: { history: [sample(rxBytes)] },
      });
    const select = keptConnectModel();
    const servers = [box];
    const first = select(onBox(servers, 1));
    expect(first.location).toMatchObject({ id: 'selfhost:s1', cityName: 'Frankfurt box', selfHosted: true });
    expect(select(onBox(servers, 2))).toBe(first);
    expect(select(onBox([...servers], 3))).toBe(first);
    const renamed = select(onBox([{ ...box, name: 'Frankfurt' }], 4));
    expect(renamed).not.toBe(first);
    expect(renamed.location?.cityName).toBe('Frankfurt');
  });
});
