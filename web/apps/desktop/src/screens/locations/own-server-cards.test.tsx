import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderLive } from '../../../test/live-screen';
import { location } from '../../../test/locations';
import { box, boxRecord } from '../../../test/own-servers';
import { mapServer } from '../../store/records/own-server';
import { renderScreen } from '../../../test/screen-harness';
import { settle, stateWith } from '../../../test/store-harness';
import { initialConnection } from '../../store/slices/connection';
import { initialOwnServers } from '../../store/slices/own-servers';
import { HomeScreen } from '../home/HomeScreen';
import { SettingsTab } from '../settings/SettingsTab';
import { LocationPicker } from './LocationPicker';
import { LocationsScreen } from './LocationsScreen';

afterEach(cleanup);

const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE' });
// Self-hosted too, but a proxy: its settings are not the own-server route's.
const proxy = location('proxy:p1', { cityName: 'Office proxy' });
const shellActions = { openRoute: () => {}, back: () => {}, pushNotifications: () => {}, depth: 0 };
const state = (shell: Parameters<typeof stateWith>[0]['shell'] = {}) =>
  stateWith({
    session: { isAuthenticated: true },
    auth: { access: 'account' },
    connection: { ...initialConnection, link: 'ready' },
    catalog: { phase: { kind: 'content' }, locations: [berlin, proxy] },
    ownServers: { ...initialOwnServers, phase: { kind: 'content' }, servers: [box] },
    shell,
  });

const places: [string, ReactNode, string, Parameters<typeof state>[0]][] = [
  ['the locations tab', <LocationsScreen />, 'locations', {}],
  ['the picker', <LocationPicker />, 'picker', {}],
  ['the home screen’s location sheet', <HomeScreen actions={shellActions} inspector={false} />, 'picker', { locationPickerOpen: true }],
  ['the home screen’s quick cards', <HomeScreen actions={shellActions} inspector={false} />, 'home.quick', {}],
];

describe('an own server’s location card', () => {
  it.each(places)('in %s opens the own-server settings with that server selected', async (_place, ui, prefix, shell) => {
    const view = renderScreen(ui, { state: state(shell) });
    const settings = await screen.findByRole('button', { name: 'Server settings, Frankfurt box' });
    expect(settings.getAttribute('data-testid')).toBe(`${prefix}.settings.selfhost:s1`);
    fireEvent.click(settings);
    expect(view.actions).toEqual([
      { type: 'shell.settingsRouteOpened', route: 'serverDeploy' },
      { type: 'ownServers.selected', serverId: 's1' },
    ]);
    // The card itself still chooses the server; a managed location or a proxy has no settings key.
    expect(screen.getByTestId(`${prefix}.choose.selfhost:s1`)).toBeTruthy();
    expect(screen.getByTestId(`${prefix}.choose.proxy:p1`)).toBeTruthy();
    expect(screen.queryByTestId(`${prefix}.settings.de-ber`)).toBeNull();
    expect(screen.queryByTestId(`${prefix}.settings.proxy:p1`)).toBeNull();
  });

  it.each(places)('without a name, is called by its country in %s', (_place, ui, prefix, shell) => {
    const unnamed = mapServer({ ...boxRecord, name: '' })!;
    const base = state(shell);
    renderScreen(ui, { state: { ...base, ownServers: { ...base.ownServers, servers: [unnamed] } } });
    expect(screen.getByTestId(`${prefix}.choose.selfhost:s1`).textContent).toContain('Germany');
  });

  it('without a name, is called by its country on the home screen and in the settings hub', () => {
    const base = state();
    const unnamed = { ...base, ownServers: { ...base.ownServers, servers: [mapServer({ ...boxRecord, name: '' })!] } };
    const chosen = { ...unnamed, catalog: { ...unnamed.catalog, selectedLocationId: 'selfhost:s1' } };
    renderScreen(<HomeScreen actions={shellActions} inspector={false} />, { state: chosen });
    expect(screen.getByTestId('home').textContent).toContain('Germany');
    cleanup();
    renderScreen(<SettingsTab actions={shellActions} />, { state: chosen });
    expect(screen.getByTestId('settings.selected_server').textContent).toContain('Germany');
  });

  it('from the sheet, closes it and lands on that server’s settings screen', async () => {
    const view = renderLive(
      <>
        <HomeScreen actions={shellActions} inspector={false} />
        <SettingsTab actions={shellActions} />
      </>,
      {
        initial: state({ activeTab: 'home', locationPickerOpen: true }),
        engine: { 'ownserver.list': { servers: [boxRecord] } },
      },
    );
    fireEvent.click(screen.getByTestId('picker.settings.selfhost:s1'));
    await act(settle);
    const shell = view.store.getState().shell;
    expect([shell.activeTab, shell.settingsRoute, shell.locationPickerOpen]).toEqual(['settings', 'serverDeploy', false]);
    expect(view.store.getState().ownServers.selectedId).toBe('s1');
    expect(view.calls).toContainEqual({ op: 'ownserver.get', params: { serverId: 's1' } });
    expect(await screen.findByRole('heading', { name: 'Server settings' })).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: 'Servers' })).toBeNull();
  });
});
