import type { Dispatch } from '../store/types';

/** Tells the store when the window is shown or hidden and when it gains or loses the focus. */
export function watchWindow(store: { dispatch: Dispatch }, view: Window = window): () => void {
  const doc = view.document;
  const onVisibility = () => store.dispatch({ type: 'shell.windowVisibilityChanged', visible: doc.visibilityState === 'visible' });
  const onFocus = () => store.dispatch({ type: 'shell.windowFocusChanged', focused: true });
  const onBlur = () => store.dispatch({ type: 'shell.windowFocusChanged', focused: false });
  doc.addEventListener('visibilitychange', onVisibility);
  view.addEventListener('focus', onFocus);
  view.addEventListener('blur', onBlur);
  store.dispatch({ type: 'shell.windowFocusChanged', focused: doc.hasFocus() });
  return () => {
    doc.removeEventListener('visibilitychange', onVisibility);
    view.removeEventListener('focus', onFocus);
    view.removeEventListener('blur', onBlur);
  };
}
