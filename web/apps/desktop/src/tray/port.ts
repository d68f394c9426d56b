import { HostError, toHostError } from '../host/host-error';
import { findInternals, type InternalsHolder, type OrtavoInternals } from '../host/internals';
import type { TrayModel } from '../store/records/tray';

/** The tray panel's only way to the host: the four panel commands and the model event. */
export interface TrayPanelPort {
  getModel(): Promise<TrayModel>;
  subscribe(listener: (model: TrayModel) => void): Promise<() => void>;
  command(name: string, locationId?: string | null): Promise<void>;
  hide(): Promise<void>;
  resize(height: number): Promise<void>;
}

export const PANEL_MIN_HEIGHT = 180;
export const PANEL_MAX_HEIGHT = 600;

export const panelHeight = (height: number) => Math.max(PANEL_MIN_HEIGHT, Math.min(PANEL_MAX_HEIGHT, Math.ceil(height)));

/** The port over the shell's injected object, looked up at every call. */
export function createNativeTrayPanelPort(holder: InternalsHolder = globalThis as unknown as InternalsHolder): TrayPanelPort {
  const shell = (op: string): OrtavoInternals => {
    const internals = findInternals(holder);
    if (!internals) throw new HostError('E_HOST_ABSENT', 'Tray panel host unavailable', op);
    return internals;
  };
  async function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
    const internals = shell(command);
    try {
      return (await (args ? internals.invoke(command, args) : internals.invoke(command))) as T;
    } catch (rejection) {
      throw toHostError(rejection, command);
    }
  }
  return {
    getModel: () => invoke<TrayModel>('tray_panel_get_model'),
    async subscribe(listener) {
      const internals = shell('tray-panel-model');
      let id: number;
      try {
        id = await internals.listen('tray-panel-model', (payload) => listener(payload as TrayModel));
      } catch (rejection) {
        throw toHostError(rejection, 'tray-panel-model');
      }
      return () => {
        internals.unlisten('tray-panel-model', id).catch(() => {});
      };
    },
    async command(name, locationId) {
      await invoke('tray_panel_command', locationId ? { command: name, locationId } : { command: name });
    },
    async hide() {
      await invoke('tray_panel_hide');
    },
    async resize(height) {
      await invoke('tray_panel_resize', { height: panelHeight(height) });
    },
  };
}
