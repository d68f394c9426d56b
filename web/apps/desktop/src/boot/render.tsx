import { StrictMode, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';

export function renderApp<P extends object>(root: HTMLElement, App: ComponentType<P>, props: P): void {
  createRoot(root).render(
    <StrictMode>
      <App {...props} />
    </StrictMode>,
  );
}
