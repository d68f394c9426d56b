import { useEffect, useLayoutEffect, useState } from 'react';
import { applyAppearance, readSystemAppearance, resolveAppearance, watchSystemAppearance } from '../design/appearance';
import { gpuClassOf } from '../screens/globe/quality';
import { useSelector } from '../store/hooks';
import type { AppState } from '../store/state';

const selectTheme = (state: AppState) => state.settings.theme;
const selectStillness = (state: AppState) => state.settings.stillness;
const selectHostGraphics = (state: AppState) => state.settings.hostGraphics;

/** Keeps the document's theme and motion attributes in step with the settings and the system; answers whether
 *  motion is reduced. */
export function useDocumentAppearance(): boolean {
  const theme = useSelector(selectTheme);
  const stillness = useSelector(selectStillness);
  const [system, setSystem] = useState(readSystemAppearance);
  useEffect(() => watchSystemAppearance(setSystem), []);
  const { theme: shown, reducedMotion } = resolveAppearance({ theme, stillness }, system);
  useLayoutEffect(() => applyAppearance(document.documentElement, { theme: shown, reducedMotion }), [shown, reducedMotion]);
  // On a software GL the host's web views paint without compositing, where backdrop filters do not apply; the
  // glass material reads this attribute to stay as opaque as its blur kept it.
  const graphics = useSelector(selectHostGraphics);
  const software = graphics !== 'pending' && graphics.renderer !== null && gpuClassOf(graphics.renderer) === 'software';
  useLayoutEffect(() => {
    if (software) document.documentElement.dataset.compositing = 'off';
    else delete document.documentElement.dataset.compositing;
  }, [software]);
  return reducedMotion;
}
