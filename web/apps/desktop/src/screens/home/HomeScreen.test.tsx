import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { location } from '../../../test/locations';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { watchTextEdits } from '../../../test/text-edits';
import { initialConnection } from '../../store/slices/connection';
import { HomeScreen } from './HomeScreen';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE' });
const ready = { ...initialConnection, link: 'ready' };
const actions = { openRoute: () => {}, back: () => {}, pushNotifications: () => {}, depth: 0 };
const sample = { rxBytes: 5 * 1024 * 1024, txBytes: 2048, rxBytesPerSecond: 1024, txBytesPerSecond: 0, sampledAtUnixMs: 1 };
const home = (state: ReturnType<typeof stateWith>) => renderScreen(<HomeScreen actions={actions} inspector={false} />, { state });

describe('the home screen', () => {
  it('empty: with no servers the control is muted and says why, and a press is refused for no location', () => {
    const view = home(stateWith({ connection: ready }));
    const control = screen.getByRole('button', { name: 'Connect' });
    expect(control.getAttribute('data-blocked')).toBe('noServers');
    expect(screen.getByText('No servers are available yet')).toBeTruthy();
    expect(screen.getByText('Choose a location')).toBeTruthy();
    fireEvent.click(control);
    expect(view.actions).toEqual([{ type: 'connection.actionRefused', reason: 'noLocationChosen' }]);
  });

  it('error: with the service unreachable the control shows the failed look and refuses for the link', () => {
    const view = home(stateWith({ catalog: { locations: [berlin], selectedLocationId: 'de-ber' } }));
    const control = screen.getByRole('button', { name: 'Connect' });
    expect(control.getAttribute('data-phase')).toBe('failed');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Service unavailable');
    fireEvent.click(control);
    expect(view.actions).toEqual([{ type: 'connection.actionRefused', reason: 'serviceLinkDown' }]);
  });

  it('filled: names the chosen location, connects to it and toggles the location picker', () => {
    const view = home(stateWith({ connection: ready, catalog: { locations: [berlin], selectedLocationId: 'de-ber' } }));
    expect(within(screen.getByTestId('home.location')).getByText('Berlin')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    fireEvent.click(screen.getByRole('button', { name: 'Servers' }));
    expect(view.actions).toEqual([{ type: 'connection.connectRequested', locationId: 'de-ber' }, { type: 'shell.locationPickerOpened' }]);
  });

  it('connected: shows the traffic, which goes as soon as the connection leaves the connected phases', () => {
    const connected = stateWith({
      connection: { ...ready, reported: 'connected', connectedAtUnixMs: Date.now() },
      catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
      traffic: { history: [sample] },
    });
    const view = home(connected);
    expect(screen.getByTestId('home.traffic').textContent).toContain('5.2 MB');
    expect(screen.getByRole('timer')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    expect(view.types()).toEqual(['connection.disconnectRequested']);
    view.setState({ ...connected, connection: { ...connected.connection, reported: 'disconnecting' } });
    expect(screen.queryByTestId('home.traffic')).toBeNull();
  });

  it('connected: the clock changes with the traffic samples, not between two of them', () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_300);
    const sampledAt = (moment: number) =>
      stateWith({
        connection: { ...ready, reported: 'connected', connectedAtUnixMs: 10_000 },
        catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
        traffic: { history: [{ ...sample, sampledAtUnixMs: moment }] },
      });
    const view = home(sampledAt(10_300));
    const clock = () => screen.getByRole('timer').textContent;
    for (const [moment, shown] of [
      [10_800, '0:00'],
      [11_800, '0:01'],
      [12_800, '0:02'],
    ] as const) {
      act(() => void vi.advanceTimersByTime(moment - Date.now()));
      view.setState(sampledAt(moment));
      expect(clock()).toContain(shown);
      act(() => void vi.advanceTimersByTime(900));
      expect(clock()).toContain(shown);
    }
  });

  it('connected: a new sample puts new text nodes in for the clock and the traffic instead of editing theirs', () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_300);
    const sampled = (moment: number, rxBytes: number) =>
      stateWith({
        connection: { ...ready, reported: 'connected', connectedAtUnixMs: 10_000 },
        catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
        traffic: { history: [{ ...sample, rxBytes, sampledAtUnixMs: moment }] },
        settings: { trafficSpeed: true },
      });
    const view = home(sampled(10_300, 1024));
    const texts = () => [screen.getByRole('timer').textContent, screen.getByTestId('home.traffic').textContent];
    const before = texts();
    const watch = watchTextEdits(screen.getByTestId('home'));
    act(() => void vi.advanceTimersByTime(1_000));
    view.setState(sampled(11_300, 3 * 1024 * 1024));
    const after = texts();
    expect(after[0]).not.toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect(watch.edits()).toBe(0);
    watch.stop();
  });

  it('connected: each chip reads as its title and its figure, in both looks and languages, and a sample changes only text nodes', () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_300);
    for (const { settings, locale, reads } of [
      { settings: { trafficFull: false, trafficSpeed: false }, locale: 'en', reads: ['Download 5.2 MB', 'Upload 2 kB'] },
      { settings: { trafficFull: true, trafficSpeed: true }, locale: 'en', reads: ['Download 5.2 MB · 1 kB/s', 'Upload 2 kB · 0 kB/s'] },
      {
        settings: { trafficFull: false, trafficSpeed: true },
        locale: 'ru',
        reads: ['Входящий 5,2 МБ · 1 кБ/с', 'Исходящий 2 кБ · 0 кБ/с'],
      },
    ] as const) {
      const sampled = (moment: number, rxBytes: number) =>
        stateWith({
          connection: { ...ready, reported: 'connected', connectedAtUnixMs: 10_000 },
          catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
          traffic: { history: [{ ...sample, rxBytes, sampledAtUnixMs: moment }] },
          settings,
        });
      const view = renderScreen(<HomeScreen actions={actions} inspector={false} />, { state: sampled(10_300, sample.rxBytes), locale });
      const chips = () => [...screen.getByTestId('home.traffic').querySelectorAll('.ov-metric-chip')];
      // What a screen reader reads: the texts of the chip's parts in turn, with nothing named over them and nothing
      // hidden from it but the icon.
      const read = (chip: Element) =>
        [...chip.children]
          .map((part) => part.textContent?.trim())
          .filter(Boolean)
          .join(' ');
      expect(chips().map(read)).toEqual(reads);
      for (const chip of chips()) {
        expect(chip.querySelectorAll('[aria-label], [aria-labelledby]')).toHaveLength(0);
        expect([...chip.querySelectorAll('[aria-hidden]')].every((hidden) => hidden.textContent === '')).toBe(true);
      }
      const changes: MutationRecord[] = [];
      const observer = new MutationObserver((records) => changes.push(...records));
      observer.observe(screen.getByTestId('home'), { subtree: true, childList: true, characterData: true, attributes: true });
      act(() => void vi.advanceTimersByTime(1_000));
      view.setState(sampled(11_300, 3 * 1024 * 1024));
      changes.push(...observer.takeRecords());
      observer.disconnect();
      expect(changes.filter((change) => change.type !== 'childList')).toEqual([]);
      expect(
        changes.every((change) => [...change.addedNodes, ...change.removedNodes].every((node) => node.nodeType === Node.TEXT_NODE)),
      ).toBe(true);
      expect(chips()[0]?.textContent).toContain('3');
      cleanup();
      vi.setSystemTime(10_300);
    }
  });

  it('connected, on another tab: the hidden home screen leaves its figures out and does not change, and shows them again on its return', () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_300);
    const sampled = (moment: number, rxBytes: number, activeTab: 'home' | 'locations') =>
      stateWith({
        connection: { ...ready, reported: 'connected', connectedAtUnixMs: 10_000 },
        catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
        traffic: { history: [{ ...sample, rxBytes, sampledAtUnixMs: moment }] },
        shell: { activeTab },
      });
    const view = home(sampled(10_300, 1024, 'locations'));
    expect(screen.queryByRole('timer')).toBeNull();
    expect(screen.queryByTestId('home.traffic')).toBeNull();
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(screen.getByTestId('home'), { subtree: true, childList: true, characterData: true, attributes: true });
    act(() => void vi.advanceTimersByTime(1_000));
    view.setState(sampled(11_300, 3 * 1024 * 1024, 'locations'));
    act(() => void vi.advanceTimersByTime(3_000));
    view.setState(sampled(14_300, 4 * 1024 * 1024, 'locations'));
    changes.push(...observer.takeRecords());
    observer.disconnect();
    expect(changes).toEqual([]);
    view.setState(sampled(14_300, 4 * 1024 * 1024, 'home'));
    expect(screen.getByRole('timer').textContent).toContain('0:04');
    expect(screen.getByTestId('home.traffic').textContent).toContain('4.2 MB');
  });

  it('connected, with the window closed to the tray: the figures are left out and come back current when it is shown', () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_300);
    const sampled = (moment: number, rxBytes: number, windowVisible: boolean) =>
      stateWith({
        connection: { ...ready, reported: 'connected', connectedAtUnixMs: 10_000 },
        catalog: { locations: [berlin], selectedLocationId: 'de-ber' },
        traffic: { history: [{ ...sample, rxBytes, sampledAtUnixMs: moment }] },
        shell: { windowVisible },
      });
    const view = home(sampled(10_300, 1024, true));
    expect(screen.getByTestId('home.traffic').textContent).toContain('1 kB');
    view.setState(sampled(10_300, 1024, false));
    expect(screen.queryByRole('timer')).toBeNull();
    expect(screen.queryByTestId('home.traffic')).toBeNull();
    const changes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(screen.getByTestId('home'), { subtree: true, childList: true, characterData: true, attributes: true });
    for (const [moment, rxBytes] of [
      [11_300, 2 * 1024 * 1024],
      [14_300, 4 * 1024 * 1024],
    ] as const) {
      act(() => void vi.advanceTimersByTime(moment - Date.now()));
      view.setState(sampled(moment, rxBytes, false));
    }
    changes.push(...observer.takeRecords());
    observer.disconnect();
    expect(changes).toEqual([]);
    view.setState(sampled(14_300, 4 * 1024 * 1024, true));
    expect(screen.getByRole('timer').textContent).toContain('0:04');
    expect(screen.getByTestId('home.traffic').textContent).toContain('4.2 MB');
  });

  it('names the bell after the unread notifications and opens their page', () => {
    let pushed = 0;
    renderScreen(<HomeScreen actions={{ ...actions, pushNotifications: () => void (pushed += 1) }} inspector={false} />, {
      state: stateWith({ notifications: { announcedUnread: 3 } }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Notifications, 3 unread' }));
    expect(pushed).toBe(1);
  });

  it('speaks Russian when the settings say so', () => {
    renderScreen(<HomeScreen actions={actions} inspector={false} />, { state: stateWith({ connection: ready }), locale: 'ru' });
    expect(screen.getByRole('button', { name: 'Подключиться' })).toBeTruthy();
  });
});

describe('the location sheet', () => {
  const open = (patch: Parameters<typeof stateWith>[0] = {}) =>
    home(
      stateWith({
        connection: ready,
        catalog: { phase: { kind: 'content' }, locations: [berlin] },
        shell: { locationPickerOpen: true },
        ...patch,
      }),
    );

  it('opens as a dialog named "Servers" holding the picker, whose choice measures and then chooses', async () => {
    const view = open();
    const sheet = screen.getByRole('dialog', { name: 'Servers' });
    await within(sheet).findByRole('searchbox', { name: 'Search locations' });
    expect(document.activeElement).toBe(within(sheet).getByRole('searchbox', { name: 'Search locations' }));
    fireEvent.click(screen.getByTestId('picker.choose.de-ber'));
    expect(view.actions).toEqual([
      { type: 'latency.measureRequested', locationIds: ['de-ber'], explicit: false },
      { type: 'catalog.locationChosen', locationId: 'de-ber' },
    ]);
  });

  it('opens at its middle height, moves between heights, and moved down to collapsed dismisses the picker', async () => {
    const view = open();
    await screen.findByRole('searchbox', { name: 'Search locations' });
    const detent = () => screen.getByTestId('home').dataset.detent;
    expect(detent()).toBe('medium');
    const handle = screen.getByTestId('location-sheet.handle');
    // The filter menu needs the full height; the handle says which way it moves the sheet.
    expect(screen.queryByTestId('picker.filter')).toBeNull();
    expect(handle.getAttribute('aria-label')).toBe('Expand the server list');
    fireEvent.keyDown(handle, { key: 'ArrowUp' });
    expect(detent()).toBe('expanded');
    expect(screen.getByTestId('location-sheet').dataset.detent).toBe('expanded');
    expect(screen.getByTestId('picker.filter')).toBeTruthy();
    expect(handle.getAttribute('aria-label')).toBe('Collapse the server list');
    fireEvent.keyDown(handle, { key: 'Home' });
    expect(view.types()).toEqual(['shell.locationPickerDismissed']);
  });

  it('Escape dismisses it through the store', () => {
    const view = open();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(view.types()).toContain('shell.locationPickerDismissed');
  });

  it('stays closed while the picker is not open', () => {
    open({ shell: { locationPickerOpen: false } });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the quick cards', () => {
  const places = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => location(id, { cityName: `City ${id}` }));
  const rail = (favorites: string[], locations = places) =>
    home(stateWith({ connection: ready, catalog: { phase: { kind: 'content' }, locations }, favorites: { ids: favorites } }));
  const railIds = () =>
    screen.getAllByTestId(/^home\.quick\.card\./).map((card) => card.getAttribute('data-testid')!.slice('home.quick.card.'.length));

  it('with five favourites shows all five under "Favorites" with the count', () => {
    rail(['e', 'd', 'c', 'b', 'a']);
    expect(railIds()).toEqual(['e', 'd', 'c', 'b', 'a']);
    expect(screen.getByRole('heading', { name: 'Favorites 5' })).toBeTruthy();
  });

  it('with fewer favourites tops them up to three, choosable ones first, under "Servers"', () => {
    rail(['d'], [location('a', { availability: 'maintenance' }), ...places.slice(1)]);
    expect(railIds()).toEqual(['d', 'b', 'c']);
    expect(within(screen.getByTestId('home.quickCards')).getByRole('heading').textContent).toBe('Servers');
  });

  it('"All servers" opens the picker', () => {
    const view = rail([]);
    fireEvent.click(screen.getByRole('button', { name: 'All servers' }));
    expect(view.actions).toEqual([{ type: 'shell.locationPickerOpened' }]);
  });
});
