import { NO_EFFECTS, type Action, type Effect } from '../types';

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

/** What a window action makes of the window's state, and what it asks of the host. */
export interface WindowResult {
  readonly window: WindowState;
  readonly effects: readonly Effect[];
}

const ask = (window: WindowState, effect: Effect): WindowResult => ({ window, effects: [effect] });

/** The step of the window's actions; null for any other action. */
export function reduceWindow(window: WindowState, a: Action): WindowResult | null {
  switch (a.type) {
    case 'shell.windowMinimizeRequested':
      return ask(window, { kind: 'window.minimize' });
    case 'shell.windowMaximizeToggleRequested':
      return ask(window, { kind: 'window.toggleMaximize' });
    case 'shell.windowMaximizedRefreshRequested':
      return ask(window, { kind: 'window.readMaximized' });
    case 'shell.windowCloseRequested':
      return ask(window, { kind: 'window.close' });
    case 'shell.windowPinRequested':
      return ask(window, { kind: 'window.pin', pinned: a.pinned });
    case 'shell.supportWindowRequested':
      return ask(window, { kind: 'window.openSupport', threadId: a.threadId });
    case 'shell.windowMaximizedRead':
      return { window: a.maximized === window.maximized ? window : { ...window, maximized: a.maximized }, effects: NO_EFFECTS };
    case 'shell.windowPinned':
      return { window: a.pinned === window.pinned ? window : { ...window, pinned: a.pinned }, effects: NO_EFFECTS };
    default:
      return null;
  }
}
