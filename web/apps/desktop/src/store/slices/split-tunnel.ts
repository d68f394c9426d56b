import { LOADING } from '../phase';
import { unchangedSlice } from '../steps';

export const initialSplitTunnel = {
  phase: LOADING,
  supported: true,
  mode: 'off',
  effectiveMode: 'off',
  effectiveReason: null as string | null,
  generation: 0,
  ruleSetGeneration: 0,
  featureAvailable: false,
  engineSupported: false,
  appMatchingSupported: false,
  effectiveMatcherCount: 0,
  enabledCloudCount: 0,
  degradedCount: 0,
  catalogStale: false,
  catalogFetchedAt: null as string | null,
  syncPending: false,
  configs: [] as readonly unknown[],
  limits: null as unknown,
  assignments: [] as readonly unknown[],
  editor: null as unknown,
  appPicker: null as unknown,
  pendingDeleteId: null as string | null,
  toggleInFlight: [] as readonly string[],
  modeRequest: null as unknown,
  modeSaveFailed: false,
  modeSequence: 0,
  validationSequence: 0,
  modeSets: null as unknown,
  selfTest: null as unknown,
  savedScans: { pendingScanId: null as string | null, loading: false, scans: [] as readonly unknown[], open: null as unknown, failure: null as unknown },
  review: { loading: false, ignored: [] as readonly unknown[], dismissed: [] as readonly unknown[], failure: null as unknown },
};

export type SplitTunnelSlice = typeof initialSplitTunnel;

export const splitTunnelStep = unchangedSlice<SplitTunnelSlice>;
