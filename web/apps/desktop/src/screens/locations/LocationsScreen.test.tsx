import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { location } from '../../../test/locations';
import { renderScreen } from '../../../test/screen-harness';
import { stateWith } from '../../../test/store-harness';
import { refreshReport, relativeAge } from './location-groups';
import { refreshLimitedUntil } from '../shell/limited-refresh';
import { LocationsScreen } from './LocationsScreen';

afterEach(cleanup);

const berlin = location('de-ber', { cityName: 'Berlin', countryName: 'Germany', countryCode: 'DE', recommended: true });
const paris = location('fr-par', { cityName: 'Paris', countryName: 'France', countryCode: 'FR' });
const oslo = location('no-osl', {
  cityName: 'Oslo',
  countryName: 'Norway',
  countryCode: 'NO',
  availability: 'maintenance',
  maintenanceMessage: 'Back at noon',
});
const signedIn = { session: { isAuthenticated: true }, auth: { access: 'account' as const } };
const content = { kind: 'content' } as const;
const tab = (patch: Parameters<typeof stateWith>[0], now?: () => number) =>
  renderScreen(<LocationsScreen now={now} />, { state: stateWith({ ...signedIn, ...patch }) });

describe('the locations tab', () => {
  it('a guest is invited to sign in instead of seeing the list', () => {
    const view = renderScreen(<LocationsScreen />, {
      state: stateWith({
        session: { isAuthenticated: false },
        auth: { access: 'guest' },
        catalog: { locations: [berlin], phase: content },
      }),
    });
    expect(screen.queryByRole('button', { name: /Berlin/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(view.types()).toEqual(['auth.signInPresented']);
  });

  it('loading: skeletons while the first list loads', () => {
    tab({ catalog: { locations: [] } });
    expect(screen.getByRole('status', { name: 'Loading…' })).toBeTruthy();
  });

  it('error: a failed first load says so and retries with a refresh', () => {
    const view = tab({
      catalog: { phase: { kind: 'error', failure: { messageKey: 'common.error.generic', safeCode: null, retryable: true } } },
    });
    expect(screen.getByRole('alert').textContent).toContain('Locations could not be loaded');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(view.actions).toEqual([{ type: 'catalog.refreshRequested' }]);
  });

  it('empty: a loaded empty catalog says there are none', () => {
    tab({ catalog: { phase: { kind: 'empty', reason: 'locations.empty' } } });
    expect(screen.getByText('No locations are available.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: '0 of 0 online' })).toBeTruthy();
  });

  it('filled: groups favourites, recommended and the rest, each with its count', () => {
    tab({ catalog: { phase: content, locations: [paris, berlin, oslo] }, favorites: { ids: ['fr-par'] } });
    expect(screen.getByRole('heading', { name: '2 of 3 online' })).toBeTruthy();
    const groups = screen
      .getAllByRole('list')
      .map((list) => [list.getAttribute('aria-label'), within(list).getAllByRole('listitem').length]);
    expect(groups).toEqual([
      ['Favorites', 1],
      ['Recommended', 1],
      ['Other locations', 1],
    ]);
  });

  it('each card lies on a map of its place; a location on no map lies on nothing', () => {
    const nowhere = location('xx-nowhere', { cityName: 'Nowhere', countryName: '', countryCode: null });
    tab({ catalog: { phase: content, locations: [berlin, nowhere] } });
    expect(screen.getByTestId('locations.card.de-ber').querySelector('.ov-map-ground')).not.toBeNull();
    expect(screen.getByTestId('locations.card.xx-nowhere').querySelector('.ov-map-ground')).toBeNull();
  });

  it('without recommended locations the rest is headed "All locations"', () => {
    tab({ catalog: { phase: content, locations: [paris, oslo] } });
    expect(screen.getAllByRole('list').map((list) => list.getAttribute('aria-label'))).toEqual(['All locations']);
  });

  it('a location in maintenance is shown with its state and message but cannot be chosen', () => {
    const view = tab({ catalog: { phase: content, locations: [oslo] } });
    const choose = screen.getByTestId('locations.choose.no-osl') as HTMLButtonElement;
    expect(choose.disabled).toBe(true);
    expect(screen.getByTestId('locations.card.no-osl').getAttribute('data-unavailable')).toBe('true');
    expect(choose.textContent).toContain('Maintenance');
    expect(choose.textContent).toContain('Back at noon');
    fireEvent.click(choose);
    expect(view.actions).toEqual([]);
  });

  it('a press chooses the location; its keys toggle the favourite and measure it explicitly', () => {
    const view = tab({ catalog: { phase: content, locations: [berlin] } });
    fireEvent.click(screen.getByTestId('locations.choose.de-ber'));
    fireEvent.click(screen.getByRole('button', { name: 'Favorites, Berlin' }));
    fireEvent.click(screen.getByRole('button', { name: /^Measure latency/ }));
    expect(view.actions).toEqual([
      { type: 'catalog.locationChosen', locationId: 'de-ber' },
      { type: 'favorites.toggled', locationId: 'de-ber' },
      { type: 'latency.measureRequested', locationIds: ['de-ber'], explicit: true },
    ]);
  });

  it.each([
    ['disconnected', true],
    ['ready', false],
  ])('with the service link %s, says whether the service is down (%s) above the last loaded list', (link, down) => {
    tab({ catalog: { phase: content, locations: [berlin] }, connection: { link } });
    expect(screen.queryByText('Service unavailable') !== null).toBe(down);
    expect(screen.getByTestId('locations.card.de-ber')).toBeTruthy();
  });

  it('names the measure key by the reading it shows as well', () => {
    tab({ catalog: { phase: content, locations: [berlin] } });
    const key = screen.getByTestId('locations.measure.de-ber');
    const shown = screen.getByTestId('locations.latency.de-ber').textContent!;
    expect(key.textContent).toMatch(/^Measure latency, Latency /);
    expect(key.textContent).toContain(shown);
    // No label of its own that would hide the reading from its name.
    expect(key.getAttribute('aria-label')).toBeNull();
  });

  it('shows the latency reading of each state', () => {
    const at = { sampleCount: 1, measuredAtUnixMs: 1, scope: 'direct' };
    const cases = [
      ['measuring', { state: 'measuring', medianMs: null, displayMs: null }, 'Measuring'],
      ['fresh', { state: 'fresh', medianMs: 42, displayMs: 42 }, '42 ms'],
      ['stale', { state: 'stale', medianMs: 80, displayMs: 80 }, 'Outdated 80 ms'],
      ['failed', { state: 'failed', medianMs: null, displayMs: null }, 'No answer'],
      ['unsupported', { state: 'unsupported', medianMs: null, displayMs: null }, 'Unavailable'],
      ['unknown', { state: 'unknown', medianMs: null, displayMs: null }, '—Not measured'],
    ] as const;
    for (const [name, sample, shown] of cases) {
      tab({ catalog: { phase: content, locations: [berlin] }, latency: { samples: { 'de-ber': { ...at, ...sample } } } });
      expect(screen.getByTestId('locations.latency.de-ber').textContent, name).toBe(shown);
      cleanup();
    }
    tab({
      catalog: { phase: content, locations: [berlin] },
      latency: { blockedByOtherVpn: true, samples: { 'de-ber': { ...at, state: 'failed', medianMs: null, displayMs: null } } },
    });
    expect(screen.getByTestId('locations.latency.de-ber').textContent).toBe('Blocked by another VPN');
    expect(screen.getByText('Another VPN is active')).toBeTruthy();
  });

  it('a failed refresh over a shown list keeps the list and offers to try again', () => {
    const view = tab({
      catalog: {
        locations: [berlin],
        phase: { kind: 'error', failure: { messageKey: 'common.error.network', safeCode: null, retryable: true } },
      },
    });
    expect(screen.getByText('The list could not be refreshed')).toBeTruthy();
    expect(screen.queryByText(/Last updated/)).toBeNull();
    expect(screen.getByTestId('locations.choose.de-ber')).toBeTruthy();
    fireEvent.click(screen.getByTestId('locations.refreshFailed.retry'));
    expect(view.actions).toEqual([{ type: 'catalog.refreshRequested' }]);
  });

  it('the sixth refresh within a minute does not refresh', async () => {
    vi.useFakeTimers();
    try {
      let clock = 1_000_000;
      const state = stateWith({ ...signedIn, catalog: { phase: content, locations: [berlin] } });
      const view = renderScreen(<LocationsScreen now={() => clock} />, { state });
      const refresh = screen.getByTestId('locations.refresh') as HTMLButtonElement;
      for (let press = 0; press < 6; press += 1) {
        await act(async () => {
          fireEvent.click(refresh);
          await vi.advanceTimersByTimeAsync(0);
          // The engine answers each refresh with a list of its own.
          view.setState({ ...state, catalog: { ...state.catalog, locations: [berlin] } });
          // Past the button's own spin, so each press is a press of its own.
          clock += 1000;
          await vi.advanceTimersByTimeAsync(1000);
        });
      }
      expect(view.types().filter((type) => type === 'catalog.refreshRequested')).toHaveLength(5);
      expect(refresh.disabled).toBe(true);
      // The first press leaves the minute in 54 s: the control says why it waits, and how long.
      expect(refresh.textContent).toBe('Available again in 54 s');
      expect(refresh.getAttribute('aria-label')).toBe('Refresh: Refreshed too often. Available again in 54 s');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the refresh report', () => {
  it('a refresh that adds two and removes one says so, and measures the new list', async () => {
    const state = stateWith({ ...signedIn, catalog: { phase: content, locations: [berlin, paris] } });
    const view = renderScreen(<LocationsScreen />, { state });
    fireEvent.click(screen.getByTestId('locations.refresh'));
    await act(async () => {
      await Promise.resolve();
    });
    expect(view.actions).toEqual([{ type: 'catalog.refreshRequested' }]);
    view.setState({ ...state, catalog: { ...state.catalog, locations: [berlin, oslo, location('it-rom')] } });
    expect(screen.getByText('New: 2, removed: 1')).toBeTruthy();
    expect(view.actions.slice(1)).toEqual([{ type: 'latency.measureRequested', explicit: false }]);
  });

  it('a retry after a failure refreshes without a report', async () => {
    const failure = { kind: 'error', failure: { messageKey: 'common.error.network', safeCode: null, retryable: true } } as const;
    const state = stateWith({ ...signedIn, catalog: { locations: [berlin], phase: failure } });
    const view = renderScreen(<LocationsScreen />, { state });
    fireEvent.click(screen.getByTestId('locations.refreshFailed.retry'));
    view.setState({ ...state, catalog: { ...state.catalog, phase: content, locations: [berlin, paris] } });
    expect(view.types()).toEqual(['catalog.refreshRequested', 'latency.measureRequested']);
    expect(screen.queryByText('New locations: 1')).toBeNull();
  });

  it.each([
    ['nothing changed', ['a'], ['a'], 'locations.refreshedUnchanged', {}],
    ['still empty', [], [], 'locations.refreshedEmpty', {}],
    ['only added', ['a'], ['a', 'b'], 'locations.refreshedAdded', { p1: 1 }],
    ['only removed', ['a', 'b', 'c'], ['a'], 'locations.refreshedRemoved', { p1: 2 }],
    ['both', ['a', 'b'], ['a', 'c', 'd'], 'locations.refreshedBoth', { p1: 2, p2: 1 }],
  ])('%s', (_name, before, after, key, values) => {
    expect(refreshReport(before, after)).toMatchObject({ key, values });
  });
});

describe('the refresh limit', () => {
  it.each([
    ['four presses leave it open', [0, 1, 2, 3], 10, null],
    ['five within the minute close it until the oldest leaves', [0, 10, 20, 30, 40], 50, 60_000],
    ['presses older than a minute do not count', [0, 70_000, 70_001, 70_002, 70_003], 70_010, null],
  ])('%s', (_name, presses, now, until) => {
    expect(refreshLimitedUntil(presses, now)).toBe(until);
  });
});

describe('the favourite limit', () => {
  it('at 100 favourites the tab says no more fit; below it says nothing', () => {
    const hundred = Array.from({ length: 100 }, (_, index) => `id-${index}`);
    tab({ catalog: { phase: content, locations: [berlin] }, favorites: { ids: hundred } });
    expect(screen.getByText('Favorites are full')).toBeTruthy();
    cleanup();
    tab({ catalog: { phase: content, locations: [berlin] }, favorites: { ids: hundred.slice(1) } });
    expect(screen.queryByText('Favorites are full')).toBeNull();
  });
});

describe('a list kept from the cache', () => {
  it('offline with a cached time says since when, in words', () => {
    const now = 10_000_000;
    tab(
      { catalog: { locations: [berlin], cachedAtUnixMs: now - 5 * 60_000, phase: { kind: 'offline', cachedAtUnixMs: now - 5 * 60_000 } } },
      () => now,
    );
    expect(screen.getByText('The list could not be refreshed')).toBeTruthy();
    expect(screen.getByText(/Last updated 5 minutes ago/)).toBeTruthy();
  });

  it.each([
    [30_000, '30 seconds ago'],
    [59 * 60_000, '59 minutes ago'],
    [3 * 3_600_000, '3 hours ago'],
    [2 * 86_400_000, '2 days ago'],
  ])('%i ms ago reads "%s"', (age, text) => {
    expect(relativeAge(1_000_000_000 - age, 1_000_000_000, 'en')).toBe(text);
  });
});
