import { createRoot } from 'react-dom/client';
import { createNativeTrayPanelPort } from './port';
import { TrayPanel, type TrayPanelLabels } from './TrayPanel';
import '../screens/scene/scene.css';
import './panel.css';

export type { TrayPanelLabels } from './TrayPanel';

/** Renders the tray panel view over the host's own panel port. */
export function renderTrayPanel(root: HTMLElement, labels: TrayPanelLabels): void {
  createRoot(root).render(<TrayPanel port={createNativeTrayPanelPort()} labels={labels} />);
}
