import type { AppState } from '../state';
import { NO_EFFECTS, type Action, type Effect, type Reduction } from '../types';

/** What the window's own title bar and the detached support window ask of the host, and what it reports. */
export type WindowAction =
  | { readonly type: 'shell.windowMinimizeRequested' }
  | { readonly type: 'shell.windowMaximizeToggleRequested' }
  /** The window may have been maximized or restored from outside (the title bar was shown, the window resized). */
  | { readonly type: 'shell.windowMaximizedRefreshRequested' }
  | { readonly type: 'shell.windowMaximizedRead'; readonly maximized: boolean }
  | { readonly type: 'shell.windowCloseRequested' }
  | { readonly type: 'shell.windowPinRequested'; readonly pinned: boolean }
  | { readonly type: 'shell.windowPinned'; readonly pinned: boolean }
  | { readonly type: 'shell.supportWindowRequested'; readonly threadId: string };

export type WindowEffect =
  | { readonly kind: 'window.minimize' }
  | { readonly kind: 'window.toggleMaximize' }
  | { readonly kind: 'window.readMaximized' }
  | { readonly kind: 'window.close' }
  | { readonly kind: 'window.pin'; readonly pinned: boolean }
  | { readonly kind: 'window.openSupport'; readonly threadId: string };

/** The window's own state: whether it is maximized and, for a support window, kept above the others. */
export interface WindowState {
  readonly maximized: boolean;
  readonly pinned: boolean;
}

export const initialWindow: WindowState = { maximized: false, pinned: false };

const ask = (state: AppState, effect: Effect): Reduction<AppState> => ({ state, effects: [effect] });

function withWindow(state: AppState, window: WindowState): AppState {
  return { ...state, shell: { ...state.shell, window } };
}

/** The step of the window's actions; null for any other action. */
export function reduceWindow(state: AppState, a: Action): Reduction<AppState> | null {
  const window = state.shell.window;
  switch (a.type) {
    case 'shell.windowMinimizeRequested':
      return ask(state, { kind: 'window.minimize' });
    case 'shell.windowMaximizeToggleRequested':
      return ask(state, { kind: 'window.toggleMaximize' });
    case 'shell.windowMaximizedRefreshRequested':
      return ask(state, { kind: 'window.readMaximized' });
    case 'shell.windowCloseRequested':
      return ask(state, { kind: 'window.close' });
    case 'shell.windowPinRequested':
      return ask(state, { kind: 'window.pin', pinned: a.pinned });
    case 'shell.supportWindowRequested':
      return ask(state, { kind: 'window.openSupport', threadId: a.threadId });
    case 'shell.windowMaximizedRead':
      return {
        state: a.maximized === window.maximized ? state : withWindow(state, { ...window, maximized: a.maximized }),
        effects: NO_EFFECTS,
      };
    case 'shell.windowPinned':
      return { state: a.pinned === window.pinned ? state : withWindow(state, { ...window, pinned: a.pinned }), effects: NO_EFFECTS };
    default:
      return null;
  }
}
