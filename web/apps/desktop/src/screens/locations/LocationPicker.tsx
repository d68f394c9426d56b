import { useEffect, useRef, useState } from 'react';
import { protocolName } from '../../store/records/protocol-names';
import { AVAILABILITIES, FilterChips, FilterMenu, Icon, Segmented, TextField, type FilterLabels, type LocationFilter } from '../../design';
import { useTranslate } from '../../i18n';
import { allLocations } from '../../store/records/location';
import { useDispatch, useSelector } from '../../store/hooks';
import { visibleLocations, type SortMode } from '../../store/slices/catalog';
import type { AppState } from '../../store/state';
import { choosableCount } from './location-groups';
import { FavoriteLimit } from './FavoriteLimit';
import { placeGround } from '../../places/MapGround';
import { LocationList } from './LocationList';

const SORTS: readonly SortMode[] = ['recommended', 'name', 'latency'];

const selectCatalog = (state: AppState) => state.catalog;
const selectOwnServers = (state: AppState) => state.ownServers.servers;
const selectFrozenOrder = (state: AppState) => state.latency.frozenOrder;
const selectFavoriteIds = (state: AppState) => state.favorites.ids;

/** Empty text of the picker: favourites-only and a narrowed list each have their own. */
export function pickerEmptyText(favoritesOnly: boolean, narrowed: boolean): string {
  if (favoritesOnly) return narrowed ? 'favorites.emptySearch' : 'favorites.empty';
  return narrowed ? 'locations.empty' : 'home.connectBlocked.noServers';
}

/** The searchable, sortable list of locations, in the home screen's sheet and the wide window's inspector. The
 *  filter menu shows only where the picker has its full height (the expanded sheet, the inspector). */
export function LocationPicker({
  header = true,
  focusSearch = true,
  filters = true,
  forgetsSearch = false,
}: {
  readonly header?: boolean;
  readonly focusSearch?: boolean;
  readonly filters?: boolean;
  /** A picker that comes and goes (the sheet) takes its search with it, so it does not filter the others later. */
  readonly forgetsSearch?: boolean;
}) {
  const t = useTranslate();
  const dispatch = useDispatch();
  const catalog = useSelector(selectCatalog);
  const ownServers = useSelector(selectOwnServers);
  const frozenOrder = useSelector(selectFrozenOrder);
  const favoriteIds = useSelector(selectFavoriteIds);
  // Kept here, not in the store: the toggle belongs to this picker only.
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Opening the picker is asking for a place, so typing goes straight into the search.
    if (focusSearch) root.current?.querySelector<HTMLInputElement>('input[type="search"]')?.focus();
  }, [focusSearch]);
  const query = useRef(catalog.searchQuery);
  query.current = catalog.searchQuery;
  useEffect(() => {
    if (!forgetsSearch) return undefined;
    return () => {
      if (query.current !== '') dispatch({ type: 'catalog.searchChanged', query: '' });
    };
  }, [forgetsSearch, dispatch]);

  const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
  const shown = visibleLocations(catalog, ownServers, frozenOrder, collator.compare).filter(
    (location) => !favoritesOnly || favoriteIds.includes(location.id),
  );
  const { availability, recommendedOnly, protocolId } = catalog.filter;
  const narrowed = catalog.searchQuery.trim() !== '' || availability !== 'all' || recommendedOnly || protocolId !== null;
  const phase = catalog.phase.kind;
  const everything = allLocations(catalog.locations, ownServers);
  const online = choosableCount(everything);
  const labels: FilterLabels = {
    title: t('locations.filter'),
    availabilityHeading: t('locations.filter.availability'),
    protocolHeading: t('locations.filter.protocol'),
    availability: Object.fromEntries(
      AVAILABILITIES.map((kind) => [kind, t(kind === 'all' ? 'locations.filter.all' : `locations.availability.${kind}`)]),
    ) as FilterLabels['availability'],
    recommended: t('locations.recommended'),
    anyProtocol: t('locations.filter.all'),
    protocols: [...new Set(everything.flatMap((location) => location.protocolIds))].map((protocol) => ({
      value: protocol,
      label: protocolName(protocol, t),
    })),
  };
  const shownFilter: LocationFilter = {
    availability: availability as LocationFilter['availability'],
    recommendedOnly,
    protocol: protocolId,
  };
  const changeFilter = (next: LocationFilter) =>
    dispatch({
      type: 'catalog.filterChanged',
      filter: { availability: next.availability, recommendedOnly: next.recommendedOnly, protocolId: next.protocol },
    });
  return (
    <div className="ov-picker" data-testid="picker" ref={root}>
      {header && (
        <header className="ov-picker__header">
          <h2 className="ov-picker__title">{t('home.servers')}</h2>
          {(phase === 'content' || phase === 'empty') && (
            <span className="ov-picker__online" data-online={online > 0 ? 'true' : undefined}>
              {t('locations.onlineCountWindows', { p1: online })}
            </span>
          )}
        </header>
      )}
      <TextField
        testId="picker.search"
        type="search"
        label={t('locations.search')}
        icon="magnifyingglass"
        value={catalog.searchQuery}
        onChange={(query) => dispatch({ type: 'catalog.searchChanged', query })}
      />
      <div className="ov-picker__tools">
        <button
          type="button"
          className="ov-picker__favorites"
          data-testid="picker.favoritesOnly"
          aria-pressed={favoritesOnly}
          onClick={() => setFavoritesOnly((on) => !on)}
        >
          <Icon name={favoritesOnly ? 'bookmark.fill' : 'bookmark'} />
          <span>{t('favorites.only')}</span>
        </button>
        <Segmented
          testId="picker.sort"
          label={t('sort.title')}
          options={SORTS.map((mode) => ({ value: mode, label: t(`sort.${mode}`) }))}
          value={catalog.sortMode}
          onChange={(mode) => dispatch({ type: 'catalog.sortChanged', mode })}
        />
        {filters && <FilterMenu testId="picker.filter" filter={shownFilter} labels={labels} onChange={changeFilter} />}
      </div>
      <FilterChips testId="picker.filter.chips" filter={shownFilter} labels={labels} onChange={changeFilter} />
      <FavoriteLimit />
      {shown.length === 0 ? (
        <p className="ov-picker__empty" role="status">
          {t(pickerEmptyText(favoritesOnly, narrowed))}
        </p>
      ) : (
        <LocationList prefix="picker" label={t('home.servers')} locations={shown} measureBeforeChoice ground={placeGround} />
      )}
    </div>
  );
}
