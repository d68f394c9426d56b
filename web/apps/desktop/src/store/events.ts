import type { TrayCommandPayload } from '../host/adapter';
import type { Action } from './types';

// The mappings that turn engine events and tray commands into actions belong with the slices that answer
// them; until those land, both yield nothing, so boot can already install their listeners in the fixed order.

export function engineEventActions(_event: unknown): Action[] {
  return [];
}

export function trayCommandActions(_payload: TrayCommandPayload, _selectedLocationId: string | null): Action[] {
  return [];
}
