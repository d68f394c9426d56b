import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';

/** Renders the view into `root`; the returned function takes it down again. */
export function renderApp<P extends object>(root: HTMLElement, App: ComponentType<P>, props: P): () => void {
  const view = createRoot(root);
  view.render(
    <StrictMode>
      <App {...props} />
    </StrictMode>,
  );
  return () => view.unmount();
}
