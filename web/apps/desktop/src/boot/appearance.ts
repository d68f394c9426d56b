export interface SystemAppearance {
  readonly prefersDark: boolean;
  readonly reducedMotion: boolean;
}

const DARK_QUERY = '(prefers-color-scheme: dark)';
const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

function media(view: Window, query: string): MediaQueryList | null {
  return typeof view.matchMedia === 'function' ? view.matchMedia(query) : null;
}

export function readSystemAppearance(view: Window = window): SystemAppearance {
  return {
    prefersDark: media(view, DARK_QUERY)?.matches ?? false,
    reducedMotion: media(view, REDUCED_MOTION_QUERY)?.matches ?? false,
  };
}

/** Calls `onChange` at every change of the system's colour scheme or reduced-motion preference. */
export function watchSystemAppearance(onChange: (appearance: SystemAppearance) => void, view: Window = window): () => void {
  const lists = [media(view, DARK_QUERY), media(view, REDUCED_MOTION_QUERY)].filter(
    (list): list is MediaQueryList => list !== null,
  );
  const listener = () => onChange(readSystemAppearance(view));
  for (const list of lists) list.addEventListener('change', listener);
  return () => {
    for (const list of lists) list.removeEventListener('change', listener);
  };
}

/** Writes the theme and motion attributes the style sheets select on, and the matching colour scheme. */
export function applyDocumentAppearance(root: HTMLElement, theme: 'dark' | 'light', reducedMotion: boolean): void {
  if (root.getAttribute('data-theme') !== theme) root.setAttribute('data-theme', theme);
  if (reducedMotion) root.setAttribute('data-motion', 'reduced');
  else root.removeAttribute('data-motion');
  root.style.colorScheme = theme;
}
