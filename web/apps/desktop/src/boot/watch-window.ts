import type { Dispatch } from '../store/types';

/**
 * Tells the store when the window is shown or hidden, when it gains or loses the focus, and when it changes size
 * (it may have been maximized or restored from outside the title bar's buttons).
 */
export function watchWindow(store: { dispatch: Dispatch }, view: Window = window): () => void {
  const doc = view.document;
  const onVisibility = () => store.dispatch({ type: 'shell.windowVisibilityChanged', visible: doc.visibilityState === 'visible' });
  const onFocus = () => store.dispatch({ type: 'shell.windowFocusChanged', focused: true });
  const onBlur = () => store.dispatch({ type: 'shell.windowFocusChanged', focused: false });
  const onResize = () => store.dispatch({ type: 'shell.windowMaximizedRefreshRequested' });
  doc.addEventListener('visibilitychange', onVisibility);
  view.addEventListener('focus', onFocus);
  view.addEventListener('blur', onBlur);
  view.addEventListener('resize', onResize);
  store.dispatch({ type: 'shell.windowFocusChanged', focused: doc.hasFocus() });
  onResize();
  return () => {
    doc.removeEventListener('visibilitychange', onVisibility);
    view.removeEventListener('focus', onFocus);
    view.removeEventListener('blur', onBlur);
    view.removeEventListener('resize', onResize);
  };
}
