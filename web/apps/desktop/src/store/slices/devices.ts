import type { AppError } from '../app-error';
import { LOADING, type Phase } from '../phase';
import type { Device } from '../records/account';
import type { Confirmation } from '../shell/notices';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS, type Effect } from '../types';

export interface DevicesSlice {
  readonly phase: Phase;
  readonly devices: readonly Device[];
  readonly currentDeviceId: string | null;
  readonly revokeInFlight: readonly string[];
  readonly limit: number | null;
  readonly slotsToFree: number | null;
  readonly pendingRevokeId: string | null;
  readonly renamingDeviceId: string | null;
  readonly renameInFlight: readonly string[];
  readonly refreshing: boolean;
}

export const initialDevices: DevicesSlice = {
  phase: LOADING,
  devices: [],
  currentDeviceId: null,
  revokeInFlight: [],
  limit: null,
  slotsToFree: null,
  pendingRevokeId: null,
  renamingDeviceId: null,
  renameInFlight: [],
  refreshing: false,
};

export type DevicesAction =
  | {
      readonly type: 'devices.loaded';
      readonly items: readonly Device[];
      readonly currentDeviceId: string | null;
      readonly limit: number | null;
      readonly slotsToFree: number | null;
    }
  | { readonly type: 'devices.loadFailed'; readonly error: AppError }
  | { readonly type: 'devices.refreshRequested' }
  | { readonly type: 'devices.revokeRequested'; readonly deviceId: string }
  | { readonly type: 'devices.revokeConfirmed'; readonly deviceId: string }
  | { readonly type: 'devices.revokeCompleted'; readonly deviceId: string }
  | { readonly type: 'devices.revokeFailed'; readonly deviceId: string; readonly error: AppError }
  | { readonly type: 'devices.renameStarted'; readonly deviceId: string }
  | { readonly type: 'devices.renameCancelled' }
  | { readonly type: 'devices.renameSubmitted'; readonly deviceId: string; readonly name: string }
  | { readonly type: 'devices.renameCompleted'; readonly deviceId: string; readonly name: string }
  | { readonly type: 'devices.renameFailed'; readonly deviceId: string; readonly error: AppError };

export type DevicesEffect =
  | { readonly kind: 'api.loadDevices' }
  | { readonly kind: 'api.renameDevice'; readonly deviceId: string; readonly name: string }
  | { readonly kind: 'api.revokeDevice'; readonly deviceId: string };

export const canRevokeDevice = (devices: DevicesSlice, id: string) => !devices.revokeInFlight.includes(id);
export const isRenamingDevice = (devices: DevicesSlice, id: string) => devices.renameInFlight.includes(id);
export const deviceBusy = (devices: DevicesSlice, id: string) => !canRevokeDevice(devices, id) || isRenamingDevice(devices, id);

const revokeConfirmation = (deviceId: string): Confirmation => ({
  titleKey: 'devices.revoke.title',
  messageKey: 'devices.revoke.message',
  confirmKey: 'devices.revoke.confirm',
  destructive: true,
  confirm: { type: 'devices.revokeConfirmed', deviceId },
});

const without = (ids: readonly string[], id: string) => ids.filter((other) => other !== id);
const str = (value: unknown) => (typeof value === 'string' ? value : '');

function withDevices(
  devices: DevicesSlice,
  patch: Partial<DevicesSlice>,
  effects: readonly Effect[] = NO_EFFECTS,
): SliceResult<DevicesSlice> {
  return { slice: { ...devices, ...patch }, effects };
}

export const devicesStep: SliceStep<DevicesSlice> = (devices, a) => {
  const same = { slice: devices, effects: NO_EFFECTS };
  switch (a.type) {
    case 'devices.loaded': {
      const items = a.items;
      return withDevices(devices, {
        devices: items,
        currentDeviceId: a.currentDeviceId ?? null,
        limit: a.limit ?? null,
        slotsToFree: a.slotsToFree ?? null,
        phase: items.length === 0 ? { kind: 'empty', reason: 'devices.empty' } : { kind: 'content' },
        refreshing: false,
      });
    }
    case 'devices.loadFailed':
      return withDevices(devices, { phase: { kind: 'error', failure: a.error }, refreshing: false });
    case 'session.established':
      if (!a.accountReplaced) return same;
      return devices === initialDevices ? same : { slice: initialDevices, effects: NO_EFFECTS };
    case 'session.cleared':
      // The devices are the signed-out account's: whoever signs in next sees their own once loaded.
      return devices === initialDevices ? same : { slice: initialDevices, effects: NO_EFFECTS };
    case 'devices.refreshRequested':
      if (!a.signedIn) return same;
      return withDevices(devices, { refreshing: true }, [{ kind: 'api.loadDevices' }]);
    case 'devices.revokeRequested': {
      const id = str(a.deviceId);
      if (id === '' || !canRevokeDevice(devices, id)) return same;
      return { slice: { ...devices, pendingRevokeId: id }, effects: NO_EFFECTS, shell: { confirmation: revokeConfirmation(id) } };
    }
    case 'devices.revokeConfirmed': {
      const id = str(a.deviceId);
      if (id === '' || !canRevokeDevice(devices, id)) return same;
      return {
        slice: { ...devices, revokeInFlight: [...devices.revokeInFlight, id] },
        effects: [{ kind: 'api.revokeDevice', deviceId: id }],
        shell: { confirmation: null },
      };
    }
    case 'shell.confirmationDismissed':
      return devices.pendingRevokeId === null ? same : withDevices(devices, { pendingRevokeId: null });
    case 'devices.revokeCompleted': {
      const id = a.deviceId;
      const listed = devices.devices.some((device) => device.id === id);
      return withDevices(devices, {
        devices: devices.devices.filter((device) => device.id !== id),
        revokeInFlight: without(devices.revokeInFlight, id),
        slotsToFree: listed && devices.slotsToFree !== null ? Math.max(0, devices.slotsToFree - 1) : devices.slotsToFree,
        currentDeviceId: devices.currentDeviceId === id ? null : devices.currentDeviceId,
        renamingDeviceId: devices.renamingDeviceId === id ? null : devices.renamingDeviceId,
        pendingRevokeId: devices.pendingRevokeId === id ? null : devices.pendingRevokeId,
      });
    }
    case 'devices.revokeFailed':
      return withDevices(devices, {
        revokeInFlight: without(devices.revokeInFlight, a.deviceId),
        pendingRevokeId: null,
        phase: { kind: 'error', failure: a.error },
      });
    case 'devices.renameStarted':
      if (deviceBusy(devices, a.deviceId)) return same;
      return withDevices(devices, { renamingDeviceId: a.deviceId });
    case 'devices.renameCancelled':
      return devices.renamingDeviceId === null ? same : withDevices(devices, { renamingDeviceId: null });
    case 'devices.renameSubmitted': {
      const name = str(a.name).trim();
      if (name === '' || isRenamingDevice(devices, a.deviceId)) return same;
      const current = devices.devices.find((device) => device.id === a.deviceId);
      if (current && current.name === name) return withDevices(devices, { renamingDeviceId: null });
      return withDevices(devices, { renamingDeviceId: null, renameInFlight: [...devices.renameInFlight, a.deviceId] }, [
        { kind: 'api.renameDevice', deviceId: a.deviceId, name },
      ]);
    }
    case 'devices.renameCompleted':
      return withDevices(devices, {
        renameInFlight: without(devices.renameInFlight, a.deviceId),
        devices: devices.devices.map((device) => (device.id === a.deviceId ? { ...device, name: a.name } : device)),
      });
    case 'devices.renameFailed':
      return withDevices(devices, {
        renameInFlight: without(devices.renameInFlight, a.deviceId),
        phase: { kind: 'error', failure: a.error },
      });
    default:
      return same;
  }
};
