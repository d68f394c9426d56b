import { useCallback, useEffect } from 'react';
import { useDispatch, useSelector } from '../../store/hooks';
import { programIcon } from '../../store/slices/split-tunnel';
import type { AppState } from '../../store/state';

const selectIcons = (state: AppState) => state.splitTunnel.icons;

/**
 * The icons of the named programs (null where there is none yet). The names are asked for as the list changes
 * and again whenever the icons change, so an entry gone stale is asked anew while a view still shows it.
 */
export function useProgramIcons(names: readonly string[], remember = false): (name: string) => string | null {
  const dispatch = useDispatch();
  const icons = useSelector(selectIcons);
  const key = names.join('\n');
  useEffect(() => {
    if (key !== '') dispatch({ type: 'splitTunnel.iconsWanted', names: key.split('\n'), remember });
  }, [dispatch, key, remember, icons]);
  return useCallback((name: string) => programIcon(icons, name), [icons]);
}
