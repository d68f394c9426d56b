import { unchangedState } from '../steps';

export interface TrafficSample {
  readonly rxBytes: number;
  readonly txBytes: number;
  readonly rxBytesPerSecond: number;
  readonly txBytesPerSecond: number;
  readonly sampledAtUnixMs: number;
}

export interface TrafficSlice {
  readonly history: readonly TrafficSample[];
}

export const initialTraffic: TrafficSlice = { history: [] };

export const trafficStep = unchangedState;
