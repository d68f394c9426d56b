import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import {
  allLocations,
  findLocation,
  isPrivateId,
  isUsable,
  locationLabel,
  mapLocations,
  resolveLocationId,
  type Location,
} from '../records/location';
import { parseDate } from '../records/values';
import type { CarriedAction, Listing } from '../actions';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export type { Location } from '../records/location';

export type SortMode = 'recommended' | 'name' | 'latency';

export interface CatalogFilter {
  readonly availability: string;
  readonly recommendedOnly: boolean;
  readonly protocolId: string | null;
}

export interface CatalogSlice {
  readonly phase: Phase;
  readonly locations: readonly Location[];
  readonly selectedLocationId: string | null;
  readonly recommendedLocationId: string | null;
  readonly cachedAtUnixMs: number | null;
  readonly searchQuery: string;
  readonly sortMode: SortMode;
  readonly filter: CatalogFilter;
  readonly removedPrivateLocationIds: readonly string[];
}

export const initialCatalog: CatalogSlice = {
  phase: LOADING,
  locations: [],
  selectedLocationId: null,
  recommendedLocationId: null,
  cachedAtUnixMs: null,
  searchQuery: '',
  sortMode: 'recommended',
  filter: { availability: 'all', recommendedOnly: false, protocolId: null },
  removedPrivateLocationIds: [],
};

export type CatalogLoaded = {
  readonly type: 'catalog.loaded';
  readonly locations: readonly Location[];
  readonly recommendedLocationId: string | null;
  readonly cachedAtUnixMs: number | null;
  readonly fromCache: boolean;
};

export type CatalogAction =
  | CatalogLoaded
  | { readonly type: 'catalog.loadFailed'; readonly error: AppError }
  | { readonly type: 'catalog.refreshRequested' }
  | { readonly type: 'catalog.locationSelected'; readonly locationId: string }
  | { readonly type: 'catalog.locationChosen'; readonly locationId: string }
  | { readonly type: 'catalog.selectionRestored'; readonly locationId: string }
  | { readonly type: 'catalog.searchChanged'; readonly query: string }
  | { readonly type: 'catalog.sortChanged'; readonly mode: SortMode }
  | { readonly type: 'catalog.filterChanged'; readonly filter: CatalogFilter };

export type CatalogEffect =
  | { readonly kind: 'api.loadCatalog'; readonly language: string; readonly refresh?: boolean }
  | { readonly kind: 'persist.saveSelection'; readonly locationId: string | null };

/** The action for a list of engine location records (an answer or the "catalog" event). */
export function catalogLoaded(records: unknown, cachedAtUnixMs: number | null, fromCache: boolean): CatalogLoaded {
  const locations = mapLocations(records);
  return {
    type: 'catalog.loaded',
    locations,
    recommendedLocationId: locations.find((location) => location.recommended)?.id ?? null,
    cachedAtUnixMs,
    fromCache,
  };
}

export const catalogEventLoaded = (catalog: unknown, at: unknown) => {
  const record = typeof catalog === 'object' && catalog !== null ? (catalog as Record<string, unknown>) : {};
  return catalogLoaded(record.locations, parseDate(at), false);
};

const EMPTY: Phase = Object.freeze({ kind: 'empty', reason: 'locations.empty' });
const CONTENT: Phase = Object.freeze({ kind: 'content' });

const listPhase = (locations: readonly Location[]): Phase => (locations.length === 0 ? EMPTY : CONTENT);

/** The selection after the list changed: kept when still there, else the recommended, else the first usable. */
function reselect(catalog: CatalogSlice, ownServers: readonly unknown[], protocolId: string | null): string | null {
  const all = allLocations(catalog.locations, ownServers);
  if (catalog.selectedLocationId !== null) {
    const resolved = resolveLocationId(catalog.locations, catalog.selectedLocationId, protocolId);
    if (all.some((location) => location.id === resolved)) return resolved;
  }
  if (catalog.recommendedLocationId !== null) return catalog.recommendedLocationId;
  return all.find(isUsable)?.id ?? null;
}

/** The catalog reduced to the private locations: what stays of it when the fleet account goes. */
export function keepPrivateLocations(catalog: CatalogSlice, ownServers: readonly unknown[]): CatalogSlice {
  const locations = catalog.locations.filter((location) => isPrivateId(location.id));
  const kept: CatalogSlice = {
    ...initialCatalog,
    locations,
    phase: listPhase(locations),
    selectedLocationId: catalog.selectedLocationId,
    removedPrivateLocationIds: catalog.removedPrivateLocationIds,
  };
  return { ...kept, selectedLocationId: reselect({ ...kept, recommendedLocationId: null }, ownServers, null) };
}

type Result = SliceResult<CatalogSlice>;
type Listed = Extract<CarriedAction, Listing>;

const reload = (a: Listed): Effect => ({ kind: 'api.loadCatalog', language: a.locale });

function loaded(before: CatalogSlice, a: Extract<CarriedAction, { type: 'catalog.loaded' }>): Result {
  const removed = new Set(before.removedPrivateLocationIds);
  const locations = a.locations.filter((location) => !removed.has(location.id));
  const recommended =
    a.recommendedLocationId !== null && locations.some((location) => location.id === a.recommendedLocationId)
      ? a.recommendedLocationId
      : null;
  const next: CatalogSlice = {
    ...before,
    locations,
    recommendedLocationId: recommended,
    cachedAtUnixMs: a.fromCache ? before.cachedAtUnixMs : a.cachedAtUnixMs,
    phase: locations.length === 0 ? EMPTY : a.fromCache ? { kind: 'offline', cachedAtUnixMs: before.cachedAtUnixMs } : CONTENT,
  };
  const selectedLocationId = reselect(next, a.ownServers, a.protocolId);
  const protocols = new Set(allLocations(locations, a.ownServers).flatMap((location) => location.protocolIds));
  const filter =
    next.filter.protocolId !== null && !protocols.has(next.filter.protocolId) ? { ...next.filter, protocolId: null } : next.filter;
  return {
    slice: { ...next, selectedLocationId, filter },
    effects:
      selectedLocationId !== before.selectedLocationId ? [{ kind: 'persist.saveSelection', locationId: selectedLocationId }] : NO_EFFECTS,
  };
}

function select(catalog: CatalogSlice, a: Listed, id: string, save = true): Result {
  const found = findLocation(catalog.locations, a.ownServers, id, a.protocolId);
  if (!found || found.id === catalog.selectedLocationId) return { slice: catalog, effects: NO_EFFECTS };
  return {
    slice: { ...catalog, selectedLocationId: found.id },
    effects: save ? [{ kind: 'persist.saveSelection', locationId: found.id }] : NO_EFFECTS,
  };
}

/** Drops the private entries `doomed` picks, remembering them as removed. */
function removePrivate(catalog: CatalogSlice, a: Listed, doomed: (id: string) => boolean): Result {
  const removedIds = catalog.locations.map((location) => location.id).filter(doomed);
  const removed = [...new Set([...catalog.removedPrivateLocationIds, ...removedIds])];
  let next: CatalogSlice = {
    ...catalog,
    locations: catalog.locations.filter((location) => !doomed(location.id)),
    removedPrivateLocationIds: removed,
    recommendedLocationId:
      catalog.recommendedLocationId !== null && doomed(catalog.recommendedLocationId) ? null : catalog.recommendedLocationId,
  };
  if (next.selectedLocationId !== null && doomed(next.selectedLocationId)) next = { ...next, selectedLocationId: null };
  next = { ...next, selectedLocationId: reselect(next, a.ownServers, a.protocolId) };
  return { slice: next, effects: [reload(a)] };
}

const idsOf = (records: readonly unknown[], prefix: string) =>
  new Set(
    records
      .map((record) => (typeof record === 'object' && record !== null ? (record as { id?: unknown }).id : null))
      .filter((id): id is string => typeof id === 'string')
      .map((id) => prefix + id),
  );

export const catalogStep: SliceStep<CatalogSlice> = (catalog, a) => {
  const same: Result = { slice: catalog, effects: NO_EFFECTS };
  const put = (next: CatalogSlice): Result => ({ slice: next, effects: NO_EFFECTS });
  switch (a.type) {
    case 'session.established':
      // Another account's locations go; the own servers' stay, as they are this device's.
      return a.accountReplaced ? put(keepPrivateLocations(catalog, a.ownServers)) : same;
    case 'catalog.loaded':
      return loaded(catalog, a);
    case 'catalog.loadFailed':
      return put({ ...catalog, phase: { kind: 'error', failure: a.error } });
    case 'catalog.refreshRequested':
      return { slice: catalog, effects: [{ kind: 'api.loadCatalog', language: a.locale, refresh: true }] };
    case 'catalog.locationSelected':
      return select(catalog, a, a.locationId);
    case 'catalog.locationChosen':
      return a.tunnelPhase === 'disconnected' || a.tunnelPhase === 'failed' ? select(catalog, a, a.locationId) : same;
    case 'connection.connectRequested': {
      if (a.locationId === null) return same;
      if (a.reconnectTargetId === a.locationId) return same;
      return select(catalog, a, a.locationId);
    }
    case 'catalog.selectionRestored': {
      if (catalog.selectedLocationId !== null) return same;
      const resolved = resolveLocationId(catalog.locations, a.locationId, a.protocolId);
      const all = allLocations(catalog.locations, a.ownServers);
      if (all.length > 0 && !all.some((location) => location.id === resolved)) return same;
      return put({ ...catalog, selectedLocationId: resolved });
    }
    case 'catalog.searchChanged':
      return a.query === catalog.searchQuery ? same : put({ ...catalog, searchQuery: a.query });
    case 'catalog.sortChanged':
      return a.mode === catalog.sortMode ? same : put({ ...catalog, sortMode: a.mode });
    case 'catalog.filterChanged': {
      const f = catalog.filter;
      const g = a.filter;
      if (f.availability === g.availability && f.recommendedOnly === g.recommendedOnly && f.protocolId === g.protocolId) return same;
      return put({ ...catalog, filter: g });
    }
    case 'session.cleared':
      return put(keepPrivateLocations(catalog, a.ownServers));
    case 'proxy.loaded':
    case 'proxy.listChanged': {
      const keep = idsOf(a.proxies ?? [], 'proxy:');
      return removePrivate(catalog, a, (id) => id.startsWith('proxy:') && !keep.has(id));
    }
    case 'ownServers.loaded':
    case 'ownServers.listChanged': {
      const keep = idsOf(a.servers ?? [], 'selfhost:');
      return removePrivate(catalog, a, (id) => id.startsWith('selfhost:') && !keep.has(id));
    }
    case 'proxy.forgotten':
      return removePrivate(catalog, a, (id) => id === `proxy:${a.proxyId}`);
    case 'ownServers.forgotten':
      return removePrivate(catalog, a, (id) => id === `selfhost:${a.serverId}`);
    case 'proxy.changed':
    case 'ownServers.renamed':
    case 'ownServers.imported':
      return { slice: catalog, effects: [reload(a)] };
    case 'proxy.importCommitted':
      return (a.filed?.length ?? 0) > 0 ? { slice: catalog, effects: [reload(a)] } : same;
    default:
      return same;
  }
};

/** The locations shown: all locations filtered by search and filter, then sorted. */
export function visibleLocations(
  catalog: CatalogSlice,
  ownServers: readonly unknown[],
  frozenOrder: readonly string[],
  compare: (a: string, b: string) => number = (a, b) => (a < b ? -1 : a > b ? 1 : 0),
): Location[] {
  const query = catalog.searchQuery.trim().toLowerCase();
  const { availability, recommendedOnly, protocolId } = catalog.filter;
  const shown = allLocations(catalog.locations, ownServers).filter((location) => {
    if (query !== '') {
      const fields = [locationLabel(location), location.regionName ?? '', location.countryName, location.countryCode ?? ''];
      if (!fields.some((field) => field.toLowerCase().includes(query))) return false;
    }
    if (recommendedOnly && !location.recommended) return false;
    if (protocolId !== null && !location.protocolIds.includes(protocolId)) return false;
    if (availability === 'available') return location.availability === 'available' || location.availability === '';
    return availability === 'all' || location.availability === availability;
  });
  switch (catalog.sortMode) {
    case 'name':
      return shown.sort((a, b) => compare(a.cityName, b.cityName));
    case 'latency': {
      const rank = new Map(frozenOrder.map((id, index) => [id, index]));
      const at = (location: Location) => rank.get(location.id) ?? Number.MAX_SAFE_INTEGER;
      return shown.sort((a, b) => at(a) - at(b));
    }
    default: {
      const group = (location: Location) =>
        isPrivateId(location.id) ? 0 : location.recommended || location.id === catalog.recommendedLocationId ? 1 : 2;
      return shown.sort((a, b) => group(a) - group(b));
    }
  }
}
