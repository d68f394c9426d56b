import { unchangedState } from '../steps';

export interface LatencySlice {
  readonly samples: Readonly<Record<string, unknown>>;
  readonly frozenOrder: readonly string[];
  readonly frozenAtUnixMs: number;
  readonly blockedByOtherVpn: boolean;
}

export const initialLatency: LatencySlice = { samples: {}, frozenOrder: [], frozenAtUnixMs: 0, blockedByOtherVpn: false };

export const latencyStep = unchangedState;
