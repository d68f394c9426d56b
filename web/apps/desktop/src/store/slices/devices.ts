import { LOADING, type Phase } from '../phase';
import { unchangedState } from '../steps';

export interface DevicesSlice {
  readonly phase: Phase;
  readonly devices: readonly unknown[];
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

export const devicesStep = unchangedState;
