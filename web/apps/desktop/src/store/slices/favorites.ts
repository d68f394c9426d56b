import type { NoticeRequest } from '../shell/notices';
import type { AppError } from '../app-error';
import { resolveLocationId } from '../records/location';
import type { CarriedAction, CataloguedLocations } from '../actions';
import type { ShellPatch } from '../shell/patch';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export interface FavoritesSlice {
  readonly ids: readonly string[];
  readonly inFlight: readonly string[];
  readonly etag: string | null;
  readonly version: number;
}

export const initialFavorites: FavoritesSlice = { ids: [], inFlight: [], etag: null, version: 0 };

export const FAVORITES_LIMIT = 100;

export type FavoritesAction =
  | { readonly type: 'favorites.loaded'; readonly ids: readonly string[]; readonly etag: string | null }
  | { readonly type: 'favorites.loadFailed'; readonly error: AppError }
  | { readonly type: 'favorites.toggled'; readonly locationId: string }
  | {
      readonly type: 'favorites.acknowledged';
      readonly locationId: string;
      readonly ids: readonly string[] | null;
      readonly etag: string | null;
    }
  | { readonly type: 'favorites.rejected'; readonly locationId: string; readonly error: AppError };

export type FavoritesEffect =
  | { readonly kind: 'api.loadPreferences' }
  | { readonly kind: 'api.putFavorites'; readonly intentLocationId: string; readonly ids: readonly string[] };

const NOTICE = 'favorites';

const notice = (tone: NoticeRequest['tone'], titleKey: string, messageKey: string, safeCode: string | null = null): NoticeRequest => ({
  id: NOTICE,
  tone,
  titleKey,
  messageKey,
  safeCode,
});

export const canAddFavorite = (favorites: FavoritesSlice) => favorites.ids.length < FAVORITES_LIMIT;

const isFavoritesAction = (a: CarriedAction): a is Extract<CarriedAction, { type: FavoritesAction['type'] }> =>
  a.type.startsWith('favorites.');

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id, i) => id === b[i]);

function settle(facts: CataloguedLocations, favorites: FavoritesSlice): FavoritesSlice {
  const removed = new Set(facts.removedLocationIds);
  const clean = (ids: readonly string[]) => {
    const next = [...new Set(ids.filter((id) => !removed.has(id)).map((id) => resolveLocationId(facts.locations, id)))];
    return sameList(next, ids) ? ids : next;
  };
  const ids = clean(favorites.ids);
  const inFlight = clean(favorites.inFlight);
  return ids === favorites.ids && inFlight === favorites.inFlight ? favorites : { ...favorites, ids, inFlight };
}

type Result = SliceResult<FavoritesSlice>;

export const favoritesStep: SliceStep<FavoritesSlice> = (favorites, a) => {
  const same: Result = { slice: favorites, effects: NO_EFFECTS };
  // The favorites are the account's: another account's come when it loads them.
  const forgotten = a.type === 'session.cleared' || (a.type === 'session.established' && a.accountReplaced);
  if (forgotten) return favorites === initialFavorites ? same : { slice: initialFavorites, effects: NO_EFFECTS };
  if (!isFavoritesAction(a)) return same;
  const resolve = (id: string) => resolveLocationId(a.locations, id);
  const resolveAll = (ids: readonly string[]) => [...new Set(ids.map(resolve))];
  const removed = (id: string) => a.removedLocationIds.includes(id);
  let next = favorites;
  let shell: ShellPatch | undefined;
  let effects: readonly Effect[] = NO_EFFECTS;
  switch (a.type) {
    case 'favorites.loaded': {
      next = { ...favorites, ids: resolveAll(a.ids), etag: a.etag };
      shell = { clearNoticeTitled: { id: NOTICE, titleKey: 'favorites.loadFailed.title' } };
      break;
    }
    case 'favorites.loadFailed':
      shell = { notice: notice('warning', 'favorites.loadFailed.title', 'favorites.loadFailed.message') };
      break;
    case 'favorites.toggled': {
      const id = resolve(a.locationId);
      if (removed(id) || favorites.inFlight.includes(id)) return same;
      const adding = !favorites.ids.includes(id);
      if (adding && favorites.ids.length >= FAVORITES_LIMIT) {
        shell = { notice: notice('warning', 'favorites.limitReached.title', 'favorites.limitReached') };
        break;
      }
      const ids = adding ? [...favorites.ids, id] : favorites.ids.filter((existing) => existing !== id);
      next = { ...favorites, ids, inFlight: [...favorites.inFlight, id] };
      shell = { clearNotice: NOTICE };
      effects = [{ kind: 'api.putFavorites', intentLocationId: id, ids }];
      break;
    }
    case 'favorites.acknowledged': {
      const id = resolve(a.locationId);
      if (removed(id)) return same;
      next = {
        ids: a.ids ? resolveAll(a.ids) : favorites.ids,
        etag: a.etag,
        inFlight: favorites.inFlight.filter((existing) => existing !== id),
        version: favorites.version + 1,
      };
      break;
    }
    case 'favorites.rejected': {
      const id = resolve(a.locationId);
      if (removed(id)) return same;
      const ids = favorites.ids.includes(id) ? favorites.ids.filter((existing) => existing !== id) : [...favorites.ids, id];
      next = { ...favorites, ids, inFlight: favorites.inFlight.filter((existing) => existing !== id) };
      shell = { notice: notice('failure', 'favorites.updateFailed.title', 'favorites.updateFailed.message', a.error.safeCode) };
      break;
    }
  }
  return { slice: settle(a, next), effects, ...(shell ? { shell } : {}) };
};
