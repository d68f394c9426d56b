import type { TrafficSample } from '../records/tunnel';
import type { SliceStep } from '../steps';
import { NO_EFFECTS } from '../types';

export type { TrafficSample } from '../records/tunnel';

export interface TrafficSlice {
  readonly history: readonly TrafficSample[];
}

export const initialTraffic: TrafficSlice = { history: [] };

export type TrafficAction = { readonly type: 'service.trafficSampled'; readonly sample: TrafficSample };

const HISTORY_LENGTH = 60;

function appended(history: readonly TrafficSample[], sample: TrafficSample): readonly TrafficSample[] {
  const last = history.at(-1);
  if (last && sample.sampledAtUnixMs <= last.sampledAtUnixMs) return history;
  const next = [...history, sample];
  return next.length > HISTORY_LENGTH ? next.slice(next.length - HISTORY_LENGTH) : next;
}

export const trafficStep: SliceStep<TrafficSlice> = (traffic, a) => {
  const same = { slice: traffic, effects: NO_EFFECTS };
  const { history } = traffic;
  let next = history;
  switch (a.type) {
    case 'service.trafficSampled': {
      const status = a.tunnelStatus;
      if ((status !== 'connected' && status !== 'reconnecting') || !a.sample) return same;
      next = appended(history, a.sample);
      break;
    }
    case 'service.statusChanged': {
      const phase = a.snapshot.phase;
      if (phase !== 'connected' && phase !== 'reconnecting') next = history.length === 0 ? history : [];
      else if (a.snapshot.traffic) next = appended(history, a.snapshot.traffic);
      break;
    }
    default:
      return same;
  }
  return next === history ? same : { slice: { history: next }, effects: NO_EFFECTS };
};

export const latestTraffic = (traffic: TrafficSlice): TrafficSample | null => traffic.history.at(-1) ?? null;
