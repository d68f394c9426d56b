import type { WindowEffect } from '../shell/window';
import { typedRuns } from './handlers';

// A title-bar press the host could not carry out leaves the window as it was, which the person sees: nothing to
// report beside it.
const quietly = (work: Promise<unknown>) =>
  work.then(
    () => {},
    () => {},
  );

export const windowRuns = typedRuns<WindowEffect>({
  'window.minimize': (_effect, _dispatch, _signal, context) => quietly(context.host.windowMinimize()),
  async 'window.toggleMaximize'(_effect, dispatch, _signal, context) {
    try {
      await context.host.windowToggleMaximize();
      dispatch({ type: 'shell.windowMaximizedRead', maximized: await context.host.windowIsMaximized() });
    } catch {
      // As above: the window stays as it was.
    }
  },
  'window.readMaximized': (_effect, dispatch, _signal, context) =>
    quietly(context.host.windowIsMaximized().then((maximized) => dispatch({ type: 'shell.windowMaximizedRead', maximized }))),
  // A support window closes itself; the main window hides into the tray.
  'window.close': (_effect, _dispatch, _signal, context) =>
    quietly(context.supportThreadId !== undefined ? context.host.supportWindowClose() : context.host.windowHide()),
  'window.pin': (effect, dispatch, _signal, context) =>
    quietly(context.host.supportWindowPin(effect.pinned).then(() => dispatch({ type: 'shell.windowPinned', pinned: effect.pinned }))),
  async 'window.openSupport'(effect, dispatch, _signal, context) {
    dispatch({ type: 'support.detachToggled', detached: true });
    try {
      await context.host.supportWindowOpen(effect.threadId);
    } catch {
      dispatch({ type: 'support.detachToggled', detached: false });
    }
  },
});
