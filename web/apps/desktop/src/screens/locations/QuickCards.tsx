import { Icon } from '../../design';
import { useTranslate } from '../../i18n';
import { useDispatch, useSelector } from '../../store/hooks';
import type { AppState } from '../../store/state';
import { QUICK_CARDS, quickLocations, recommendedOrder } from './location-groups';
import { LocationList } from './LocationList';

const selectCatalog = (state: AppState) => state.catalog;
const selectOwnServers = (state: AppState) => state.ownServers.servers;
const selectFavoriteIds = (state: AppState) => state.favorites.ids;

/** The collapsed location sheet: a few locations at hand and the way to all of them. */
export function QuickCards() {
  const t = useTranslate();
  const dispatch = useDispatch();
  const catalog = useSelector(selectCatalog);
  const ownServers = useSelector(selectOwnServers);
  const favoriteIds = useSelector(selectFavoriteIds);
  const ordered = recommendedOrder(catalog, ownServers);
  const shown = quickLocations(ordered, favoriteIds);
  const favoritesRail = favoriteIds.length >= QUICK_CARDS;
  const heading = favoritesRail ? t('favorites.title') : t('home.servers');
  return (
    <section className="ov-quick-cards" data-testid="home.quickCards" aria-label={heading}>
      <header className="ov-quick-cards__header">
        <h2 className="ov-quick-cards__title">
          {heading}
          {favoritesRail && favoriteIds.length > QUICK_CARDS && <span className="ov-quick-cards__count"> {favoriteIds.length}</span>}
        </h2>
        <button
          type="button"
          className="ov-quick-cards__all"
          data-testid="home.allServers"
          onClick={() => dispatch({ type: 'shell.locationPickerOpened' })}
        >
          <span>{t('home.allServersWindows')}</span>
          <Icon name="chevron.up" />
        </button>
      </header>
      <LocationList prefix="home.quick" label={heading} locations={shown} measureBeforeChoice />
    </section>
  );
}
