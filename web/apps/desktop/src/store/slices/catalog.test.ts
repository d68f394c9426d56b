import { describe, expect, it, vi } from 'vitest';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import { location } from '../../../test/locations';
import { mapLocation, resolveLocationId, suitsEngines, type Location } from '../records/location';
import type { AppState } from '../state';
import { catalogLoaded, visibleLocations } from './catalog';
import { FAVORITES_LIMIT } from './favorites';
import type { Action } from '../types';

const loaded = (locations: Location[], fromCache = false): Action => ({
  type: 'catalog.loaded',
  locations,
  recommendedLocationId: locations.find((l) => l.recommended)?.id ?? null,
  cachedAtUnixMs: 500,
  fromCache,
});

describe('location records', () => {
  it('maps an engine record, its variants sorted by rank', () => {
    const mapped = mapLocation({
      id: 'de-1',
      country: 'Germany',
      city: '',
      displayName: 'Frankfurt',
      status: 'degraded',
      mapPosition: { latitude: 50.1, longitude: 8.7 },
      offers: [
        { protocolId: 'awg', variantId: 'v2', variantRank: 2, variantLabel: 'Strong' },
        { protocolId: 'awg', variantId: 'v1', variantRank: 1 },
        { protocolId: 'vless' },
      ],
    });
    expect(mapped).toMatchObject({
      cityName: 'Frankfurt',
      countryName: 'Germany',
      availability: 'degraded',
      latitude: 50.1,
      longitude: 8.7,
      protocolIds: ['awg', 'vless'],
      maskingLevels: [
        { id: 'v1', rank: 1, label: null },
        { id: 'v2', rank: 2, label: 'Strong' },
      ],
      offersBaselineLevel: true,
    });
    expect(mapLocation({ country: 'X' })).toBeNull();
  });

  it('resolves a legacy id to the usable, matching, recommended location first', () => {
    const locations = [
      location('b-unavailable', { legacyLocationId: 'old', availability: 'unavailable', protocolIds: ['awg'], recommended: true }),
      location('c-other-protocol', { legacyLocationId: 'old', protocolIds: ['vless'], recommended: true }),
      location('d-plain', { legacyLocationId: 'old', protocolIds: ['awg'] }),
      location('a-best', { legacyLocationId: 'old', protocolIds: ['awg'], recommended: true }),
    ];
    expect(resolveLocationId(locations, 'old', 'awg')).toBe('a-best');
    expect(resolveLocationId(locations, 'd-plain', 'awg')).toBe('d-plain');
    expect(resolveLocationId(locations, 'gone', 'awg')).toBe('gone');
  });

  it.each([
    ['no engines known', [], true],
    ['the engine speaks the protocol', [{ protocolId: 'awg', engineId: 'e', engineVersion: '1.4.0', features: ['x'] }], true],
    ['the engine is too old', [{ protocolId: 'awg', engineId: 'e', engineVersion: '1.1.9', features: ['x'] }], false],
    ['the engine lacks a feature', [{ protocolId: 'awg', engineId: 'e', engineVersion: '1.4.0', features: [] }], false],
    ['an unreadable version counts as matching', [{ protocolId: 'awg', engineId: 'e', engineVersion: 'dev', features: ['x'] }], true],
  ])('suits engines: %s', (_name, engines, suits) => {
    const offered = location('de-1', {
      offers: [
        {
          protocolId: 'awg',
          transportId: null,
          configSchemaVersion: null,
          requiredFeatures: ['x'],
          clientEngines: [{ engineId: 'e', engineAbiVersion: null, minimumEngineVersion: '1.2.0', maximumEngineVersionExclusive: '2.0.0' }],
        },
      ],
    });
    expect(suitsEngines(offered, engines)).toBe(suits);
  });
});

describe('catalog reducer', () => {
  it('keeps the selection, else the recommended, else the first usable; saves when it moved', () => {
    const list = [location('a', { availability: 'maintenance' }), location('b'), location('c', { recommended: true })];
    const first = reduce(stateWith({}), loaded(list));
    expect(first.state.catalog).toMatchObject({ selectedLocationId: 'c', phase: { kind: 'content' } });
    expect(first.effects).toContainEqual({ kind: 'persist.saveSelection', locationId: 'c' });
    const noRecommendation = reduce(stateWith({}), loaded([list[0]!, list[1]!]));
    expect(noRecommendation.state.catalog.selectedLocationId).toBe('b');
    const kept = reduce({ ...first.state, catalog: { ...first.state.catalog, selectedLocationId: 'b' } }, loaded(list));
    expect(kept.state.catalog.selectedLocationId).toBe('b');
    expect(kinds(kept.effects)).not.toContain('persist.saveSelection');
  });

  it('shows an empty list, and a cached one as offline since the earlier time', () => {
    expect(reduce(stateWith({}), loaded([])).state.catalog.phase).toEqual({ kind: 'empty', reason: 'locations.empty' });
    const cached = reduce(stateWith({ catalog: { cachedAtUnixMs: 100 } }), loaded([location('a')], true)).state.catalog;
    expect(cached).toMatchObject({ cachedAtUnixMs: 100, phase: { kind: 'offline', cachedAtUnixMs: 100 } });
  });

  it('a forgotten proxy that was selected gives way to the recommended one and never comes back', () => {
    const list = [location('proxy:p1'), location('de-1', { recommended: true })];
    const start = reduce(stateWith({}), loaded(list), { type: 'catalog.locationSelected', locationId: 'proxy:p1' }).state;
    expect(start.catalog.selectedLocationId).toBe('proxy:p1');
    const forgotten = reduce(start, { type: 'proxy.forgotten', proxyId: 'p1' });
    expect(forgotten.state.catalog.selectedLocationId).toBe('de-1');
    expect(kinds(forgotten.effects)).toContain('api.loadCatalog');
    const again = reduce(forgotten.state, loaded(list)).state;
    expect(again.catalog.locations.map((l) => l.id)).toEqual(['de-1']);
  });

  it('chosen while connected does not move the selection; while disconnected it does', () => {
    const list = [location('a'), location('b')];
    const base = reduce(stateWith({}), loaded(list)).state;
    expect(reduce(base, { type: 'catalog.locationChosen', locationId: 'b' }).state.catalog.selectedLocationId).toBe('b');
    const connected: AppState = { ...base, connection: { ...base.connection, link: 'ready', reported: 'connected', locationId: 'a' } };
    expect(reduce(connected, { type: 'catalog.locationChosen', locationId: 'b' }).state.catalog.selectedLocationId).toBe('a');
  });

  it('a stored selection is restored only into an empty choice and a list that has it', () => {
    const base = reduce(stateWith({}), loaded([location('a'), location('b', { legacyLocationId: 'old-b' })])).state;
    const cleared = { ...base, catalog: { ...base.catalog, selectedLocationId: null } };
    expect(reduce(cleared, { type: 'catalog.selectionRestored', locationId: 'old-b' }).state.catalog.selectedLocationId).toBe('b');
    expect(reduce(cleared, { type: 'catalog.selectionRestored', locationId: 'zz' }).state.catalog.selectedLocationId).toBeNull();
    expect(reduce(stateWith({}), { type: 'catalog.selectionRestored', locationId: 'zz' }).state.catalog.selectedLocationId).toBe('zz');
  });

  it('searches label, region, country and code, filters and sorts', () => {
    const catalog = reduce(
      stateWith({}),
      loaded([
        location('fr-1', { cityName: 'Paris', countryName: 'France', countryCode: 'FR' }),
        location('de-1', { cityName: 'Berlin', countryName: 'Germany', recommended: true }),
        location('proxy:p1', { cityName: 'Home proxy' }),
      ]),
    ).state.catalog;
    expect(visibleLocations(catalog, [], []).map((l) => l.id)).toEqual(['proxy:p1', 'de-1', 'fr-1']);
    expect(visibleLocations({ ...catalog, sortMode: 'name' }, [], []).map((l) => l.id)).toEqual(['de-1', 'proxy:p1', 'fr-1']);
    expect(visibleLocations({ ...catalog, sortMode: 'latency' }, [], ['fr-1']).map((l) => l.id)).toEqual(['fr-1', 'de-1', 'proxy:p1']);
    expect(visibleLocations({ ...catalog, searchQuery: ' fr ' }, [], []).map((l) => l.id)).toEqual(['fr-1']);
    expect(
      visibleLocations({ ...catalog, filter: { availability: 'all', recommendedOnly: true, protocolId: null } }, [], []).map((l) => l.id),
    ).toEqual(['de-1']);
  });
});

describe('catalog requests', () => {
  it('only the latest request applies, and none after a sign-out', async () => {
    const answers = [deferred<Record<string, unknown>>(), deferred<Record<string, unknown>>()];
    let call = 0;
    const h = harness({ engine: { 'locations.list': () => answers[call++]!.promise } });
    h.store.dispatch({ type: 'catalog.refreshRequested' });
    h.store.dispatch({ type: 'catalog.refreshRequested' });
    answers[1]!.resolve({ catalog: { locations: [{ id: 'new' }] } });
    await settle();
    answers[0]!.resolve({ catalog: { locations: [{ id: 'old' }] } });
    await settle();
    expect(h.store.getState().catalog.locations.map((l) => l.id)).toEqual(['new']);
    expect(h.calls[1]!.params).toEqual({ refresh: true, locale: 'en' });

    const late = deferred<Record<string, unknown>>();
    const g = harness({ engine: { 'locations.list': () => late.promise } });
    g.store.dispatch({ type: 'catalog.refreshRequested' });
    g.store.dispatch({ type: 'session.cleared' });
    late.resolve({ catalog: { locations: [{ id: 'fleet' }] } });
    await settle();
    expect(g.store.getState().catalog.locations).toEqual([]);
  });

  it('a failed load shows the error phase', async () => {
    const h = harness({ engine: { 'locations.list': engineError('E_UNAVAILABLE') } });
    h.store.dispatch({ type: 'catalog.refreshRequested' });
    await settle();
    expect(h.store.getState().catalog.phase).toEqual({
      kind: 'error',
      failure: { messageKey: 'common.error.unavailable', safeCode: 'E_UNAVAILABLE', retryable: true },
    });
  });

  it('maps a whole answer', () => {
    expect(catalogLoaded([{ id: 'a' }, { id: 'b', recommended: true }], 7, true)).toMatchObject({
      recommendedLocationId: 'b',
      cachedAtUnixMs: 7,
      fromCache: true,
    });
  });
});

describe('favourites', () => {
  const base = () => reduce(stateWith({}), loaded([location('a'), location('b', { legacyLocationId: 'old-b' })])).state;

  it('toggles at once, ignores a second toggle in flight, and takes the engine list on acknowledgement', () => {
    const toggled = reduce(base(), { type: 'favorites.toggled', locationId: 'a' });
    expect(toggled.state.favorites).toMatchObject({ ids: ['a'], inFlight: ['a'] });
    expect(toggled.effects).toContainEqual({ kind: 'api.putFavorites', intentLocationId: 'a', ids: ['a'] });
    expect(reduce(toggled.state, { type: 'favorites.toggled', locationId: 'a' }).state.favorites).toBe(toggled.state.favorites);
    const acked = reduce(toggled.state, { type: 'favorites.acknowledged', locationId: 'a', ids: ['a', 'old-b'], etag: 'r2' }).state
      .favorites;
    expect(acked).toEqual({ ids: ['a', 'b'], inFlight: [], etag: 'r2', version: 1 });
  });

  it('a rejected save undoes the toggle and explains', () => {
    const toggled = reduce(base(), { type: 'favorites.toggled', locationId: 'a' }).state;
    const rejected = reduce(toggled, {
      type: 'favorites.rejected',
      locationId: 'a',
      error: { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true },
    }).state;
    expect(rejected.favorites).toMatchObject({ ids: [], inFlight: [] });
    expect(rejected.shell.notices[0]).toMatchObject({ id: 'favorites', titleKey: 'favorites.updateFailed.title', safeCode: 'E_BUSY' });
  });

  it('refuses a 101st favourite with the limit notice', () => {
    const full = {
      ...base(),
      favorites: { ids: Array.from({ length: FAVORITES_LIMIT }, (_, i) => `x${i}`), inFlight: [], etag: null, version: 0 },
    };
    const result = reduce(full, { type: 'favorites.toggled', locationId: 'a' });
    expect(result.state.favorites.ids).toHaveLength(FAVORITES_LIMIT);
    expect(result.state.shell.notices[0]).toMatchObject({ titleKey: 'favorites.limitReached.title', messageKey: 'favorites.limitReached' });
    expect(kinds(result.effects)).not.toContain('api.putFavorites');
  });

  it('an engine without favourites says nothing', async () => {
    const h = harness({ engine: {} });
    h.store.dispatch({ type: 'session.established', accountLabel: 'a', enrollmentProblem: null });
    await settle();
    expect(h.types()).not.toContain('favorites.loadFailed');
  });
});

describe('latency', () => {
  const list = [location('a'), location('b')];

  it('measures the locations when the tab opens and freezes the order by value', async () => {
    const h = harness({
      engine: {
        'latency.measure': {
          measurements: [
            { locationId: 'a', state: 'fresh', ms: 80 },
            { locationId: 'b', state: 'fresh', ms: 20 },
          ],
        },
      },
      initial: reduce(stateWith({}), loaded(list)).state,
    });
    h.store.dispatch({ type: 'shell.navigateTo', tab: 'locations' });
    await settle();
    expect(h.calls.find((call) => call.op === 'latency.measure')?.params).toEqual({ locationIds: ['a', 'b'] });
    expect(h.store.getState().latency.frozenOrder).toEqual(['b', 'a']);
    expect(h.store.getState().latency.samples.a).toMatchObject({ state: 'fresh', medianMs: 80, displayMs: 80, sampleCount: 1 });
  });

  it('an answer after a newer measurement of the same location started is ignored', async () => {
    const answers = [deferred<Record<string, unknown>>(), deferred<Record<string, unknown>>()];
    let call = 0;
    const h = harness({
      engine: { 'latency.measure': () => answers[call++]!.promise },
      initial: reduce(stateWith({}), loaded(list)).state,
    });
    h.store.dispatch({ type: 'latency.measureRequested', locationIds: ['a'], explicit: true });
    // Signing out forgets the samples; the location is measured anew while the first answer is still out.
    h.store.dispatch({ type: 'session.cleared' });
    h.store.dispatch({ type: 'catalog.loaded', locations: list, recommendedLocationId: null, cachedAtUnixMs: 1, fromCache: false });
    h.store.dispatch({ type: 'latency.measureRequested', locationIds: ['a'], explicit: false });
    answers[0]!.resolve({ measurements: [{ locationId: 'a', state: 'fresh', ms: 999 }] });
    await settle();
    expect(h.store.getState().latency.samples.a?.state).toBe('measuring');
    answers[1]!.resolve({ measurements: [{ locationId: 'a', state: 'fresh', ms: 40 }] });
    await vi.waitFor(() => expect(h.store.getState().latency.samples.a?.medianMs).toBe(40));
    expect(h.types().filter((type) => type === 'latency.measured')).toHaveLength(1);
  });

  it('an intercepted explicit measurement warns; an engine without it marks the rows unsupported', async () => {
    const h = harness({
      engine: { 'latency.measure': { measurements: [], intercepted: true } },
      initial: reduce(stateWith({}), loaded(list)).state,
    });
    h.store.dispatch({ type: 'latency.measureRequested', locationIds: ['a'], explicit: true });
    await settle();
    expect(h.store.getState().latency.samples.a?.state).toBe('unsupported');
    expect(h.store.getState().shell.notices[0]).toMatchObject({ id: 'home.latency.intercepted', tone: 'warning' });
    const g = harness({ engine: {}, initial: reduce(stateWith({}), loaded(list)).state });
    g.store.dispatch({ type: 'latency.measureRequested', explicit: false });
    await settle();
    expect(Object.values(g.store.getState().latency.samples).map((s) => s.state)).toEqual(['unsupported', 'unsupported']);
  });
});
