// The own-server slice: one sub-step per family of actions, each seeing only this slice and what the action
// carries. What the slice needs of the rest of the state comes by action ("ownServers.screenShown").
import type { Action } from '../types';
import { same, type Result, type Step } from './own-servers/common';
import { desktopStep } from './own-servers/desktop';
import { journalStep } from './own-servers/journal';
import { maintenanceStep } from './own-servers/maintenance';
import type { OwnServersSlice } from './own-servers/model';
import { runStep } from './own-servers/run';
import { serversStep } from './own-servers/servers';
import { sharingStep } from './own-servers/sharing';
import { trafficStep } from './own-servers/traffic';
import { wizardStep } from './own-servers/wizard';

export * from './own-servers/derived';
export * from './own-servers/model';

const STEPS: readonly Step[] = [serversStep, wizardStep, runStep, maintenanceStep, sharingStep, trafficStep, journalStep, desktopStep];

export function ownServersStep(slice: OwnServersSlice, action: Action): Result {
  for (const step of STEPS) {
    const result = step(slice, action);
    if (result !== null) return result;
  }
  return same(slice);
}
