import { unchangedState } from '../steps';

export interface FavoritesSlice {
  readonly ids: readonly string[];
  readonly inFlight: readonly string[];
  readonly etag: string | null;
  readonly version: number;
}

export const initialFavorites: FavoritesSlice = { ids: [], inFlight: [], etag: null, version: 0 };

export const favoritesStep = unchangedState;
