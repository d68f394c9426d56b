import { useEffect, useLayoutEffect, useState } from 'react';
import { applyAppearance, readSystemAppearance, resolveAppearance, watchSystemAppearance } from '../design/appearance';
import { useSelector } from '../store/hooks';
import type { AppState } from '../store/state';

const selectTheme = (state: AppState) => state.settings.theme;
const selectStillness = (state: AppState) => state.settings.stillness;

/** Keeps the document's theme and motion attributes in step with the settings and the system; answers whether
 *  motion is reduced. */
export function useDocumentAppearance(): boolean {
  const theme = useSelector(selectTheme);
  const stillness = useSelector(selectStillness);
  const [system, setSystem] = useState(readSystemAppearance);
  useEffect(() => watchSystemAppearance(setSystem), []);
  const { theme: shown, reducedMotion } = resolveAppearance({ theme, stillness }, system);
  useLayoutEffect(() => applyAppearance(document.documentElement, { theme: shown, reducedMotion }), [shown, reducedMotion]);
  return reducedMotion;
}
