import { LOADING, type Phase } from '../phase';
import { unchangedState } from '../steps';

export interface CatalogLocation {
  readonly id: string;
  readonly [member: string]: unknown;
}

export interface CatalogSlice {
  readonly phase: Phase;
  readonly locations: readonly CatalogLocation[];
  readonly selectedLocationId: string | null;
  readonly recommendedLocationId: string | null;
  readonly cachedAtUnixMs: number | null;
  readonly searchQuery: string;
  readonly sortMode: 'recommended' | 'name' | 'latency';
  readonly filter: { readonly availability: string; readonly recommendedOnly: boolean; readonly protocolId: string | null };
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

export const catalogStep = unchangedState;
