import type { Tab } from '../../store/shell/routes';

/** The pages pushed over each tab, kept by the shell view: the store knows only the current route. */
export interface BackStacks {
  readonly home: readonly string[];
  readonly support: readonly string[];
  /** The settings routes left behind, oldest first. */
  readonly settingsHistory: readonly string[];
}

export const EMPTY_STACKS: BackStacks = { home: [], support: [], settingsHistory: [] };

export function pushHome(stacks: BackStacks, page: string): BackStacks {
  return stacks.home[stacks.home.length - 1] === page ? stacks : { ...stacks, home: [...stacks.home, page] };
}

/** The history after moving from `current` to `next`, whoever asked for the move. */
export function followRoute(history: readonly string[], current: string, next: string): readonly string[] {
  if (next === current) return history;
  if (next === 'hub' || current === 'hub') return [];
  const seen = history.indexOf(next);
  if (seen >= 0) return history.slice(0, seen);
  return [...history, current];
}

export function emptied(stacks: BackStacks, tab: Tab): BackStacks {
  if (tab === 'home') return { ...stacks, home: [] };
  if (tab === 'support') return { ...stacks, support: [] };
  if (tab === 'settings') return { ...stacks, settingsHistory: [] };
  return stacks;
}

export function depth(stacks: BackStacks, tab: Tab, settingsRoute: string): number {
  if (tab === 'home') return stacks.home.length;
  if (tab === 'support') return stacks.support.length;
  if (tab === 'settings') return settingsRoute === 'hub' ? 0 : stacks.settingsHistory.length + 1;
  return 0;
}

/** The settings route that back leads to. */
export const settingsBackTarget = (history: readonly string[]) => history[history.length - 1] ?? 'hub';
