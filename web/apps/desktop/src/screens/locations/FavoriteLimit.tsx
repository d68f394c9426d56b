import { FavoriteLimitBanner } from '../../design';
import { useTranslate } from '../../i18n';
import { useSelector } from '../../store/hooks';
import { canAddFavorite } from '../../store/slices/favorites';
import type { AppState } from '../../store/state';

const selectFull = (state: AppState) => !canAddFavorite(state.favorites);

/** Says, before the next toggle is refused, that no more favourites fit. */
export function FavoriteLimit() {
  const t = useTranslate();
  const full = useSelector(selectFull);
  return full ? <FavoriteLimitBanner title={t('favorites.limitReached.title')}>{t('favorites.limitReached')}</FavoriteLimitBanner> : null;
}
