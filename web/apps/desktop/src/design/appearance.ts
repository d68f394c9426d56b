import { useSyncExternalStore } from 'react';
import type { Theme } from './tokens';

export type ThemeSetting = 'system' | 'light' | 'dark';

export interface SystemAppearance {
  readonly prefersDark: boolean;
  readonly prefersReducedMotion: boolean;
}

export interface Appearance {
  readonly theme: Theme;
  readonly reducedMotion: boolean;
}

/** The theme setting with "system" replaced by the system's scheme; motion is reduced when
 *  either the stillness setting or the system asks for it. */
export function resolveAppearance(
  setting: { readonly theme: ThemeSetting; readonly stillness: boolean },
  system: SystemAppearance,
): Appearance {
  const theme = setting.theme === 'system' ? (system.prefersDark ? 'dark' : 'light') : setting.theme;
  return { theme, reducedMotion: setting.stillness || system.prefersReducedMotion };
}

/** Writes "data-theme", the colour scheme and "data-motion", each only when its value changes,
 *  so attribute observers see real changes only. */
export function applyAppearance(element: HTMLElement, appearance: Appearance): void {
  if (element.getAttribute('data-theme') !== appearance.theme) element.setAttribute('data-theme', appearance.theme);
  if (element.style.colorScheme !== appearance.theme) element.style.colorScheme = appearance.theme;
  const motion = element.getAttribute('data-motion');
  if (appearance.reducedMotion && motion !== 'reduced') element.setAttribute('data-motion', 'reduced');
  if (!appearance.reducedMotion && motion !== null) element.removeAttribute('data-motion');
}

const DARK_QUERY = '(prefers-color-scheme: dark)';
const REDUCED_QUERY = '(prefers-reduced-motion: reduce)';

function matches(query: string): boolean {
  return typeof matchMedia === 'function' && matchMedia(query).matches;
}

export function readSystemAppearance(): SystemAppearance {
  return { prefersDark: matches(DARK_QUERY), prefersReducedMotion: matches(REDUCED_QUERY) };
}

/** Calls back with the system appearance at every change of either preference; returns the remover. */
export function watchSystemAppearance(onChange: (system: SystemAppearance) => void): () => void {
  if (typeof matchMedia !== 'function') return () => undefined;
  const lists = [matchMedia(DARK_QUERY), matchMedia(REDUCED_QUERY)];
  const listener = () => onChange(readSystemAppearance());
  for (const list of lists) list.addEventListener('change', listener);
  return () => {
    for (const list of lists) list.removeEventListener('change', listener);
  };
}

// One observer of the document element's attributes for every reader: started with the first
// subscriber, stopped with the last.
const readers = new Set<() => void>();
let observer: MutationObserver | null = null;

function subscribeToDocument(listener: () => void): () => void {
  readers.add(listener);
  if (!observer) {
    observer = new MutationObserver(() => {
      for (const reader of [...readers]) reader();
    });
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme', 'data-motion'] });
  }
  return () => {
    readers.delete(listener);
    if (readers.size === 0 && observer) {
      observer.disconnect();
      observer = null;
    }
  };
}

export function documentTheme(): Theme {
  return document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
}

export function documentReducedMotion(): boolean {
  return document.documentElement.getAttribute('data-motion') === 'reduced';
}

export function useDocumentTheme(): Theme {
  return useSyncExternalStore(subscribeToDocument, documentTheme);
}

export function useReducedMotion(): boolean {
  return useSyncExternalStore(subscribeToDocument, documentReducedMotion);
}
