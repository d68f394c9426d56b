import { createRoot } from 'react-dom/client';

/** The five fixed labels of the tray panel, always in Russian. */
export interface TrayPanelLabels {
  loading: string;
  unavailable: string;
  hide: string;
  open: string;
  quit: string;
}

// The tray panel view with its native port takes this place; until then the panel shows that it is loading.
export function renderTrayPanel(root: HTMLElement, labels: TrayPanelLabels): void {
  createRoot(root).render(<main data-view="tray-panel">{labels.loading}</main>);
}
