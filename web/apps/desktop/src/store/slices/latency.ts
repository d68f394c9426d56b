import type { AppError } from '../app-error';
import type { CarriedAction } from '../actions';
import type { SliceResult, SliceStep } from '../steps';
import { NO_EFFECTS } from '../types';

export type LatencyState = 'unknown' | 'measuring' | 'fresh' | 'stale' | 'failed' | 'unsupported';

export type LatencySample = {
  readonly medianMs: number | null;
  readonly state: LatencyState;
  readonly sampleCount: number;
  readonly measuredAtUnixMs: number;
  readonly scope: string;
  readonly displayMs: number | null;
};

export interface LatencySlice {
  readonly samples: Readonly<Record<string, LatencySample>>;
  readonly frozenOrder: readonly string[];
  readonly frozenAtUnixMs: number;
  readonly blockedByOtherVpn: boolean;
}

export const initialLatency: LatencySlice = { samples: {}, frozenOrder: [], frozenAtUnixMs: 0, blockedByOtherVpn: false };

export const DEFAULT_SAMPLE: LatencySample = Object.freeze({
  medianMs: null,
  state: 'unknown',
  sampleCount: 0,
  measuredAtUnixMs: 0,
  scope: 'direct',
  displayMs: null,
});

export type Measurement = { readonly locationId: string; readonly state: string; readonly ms: number | null };

export type LatencyAction =
  | { readonly type: 'latency.measureRequested'; readonly locationIds?: readonly string[]; readonly explicit: boolean }
  | {
      readonly type: 'latency.measured';
      readonly locationIds: readonly string[];
      readonly measurements: readonly Measurement[];
      readonly intercepted: boolean;
      readonly foreignTunnel: boolean;
      readonly measuredAtUnixMs: number;
      readonly explicit: boolean;
    }
  | {
      readonly type: 'latency.measureFailed';
      readonly locationIds: readonly string[];
      readonly error: AppError;
      readonly explicit: boolean;
    };

export type LatencyEffect = {
  readonly kind: 'api.measureLatency';
  readonly locationIds: readonly string[];
  readonly explicit: boolean;
  /** The samples the measurement started from: an answer applies only where they are still in place. */
  readonly started: Readonly<Record<string, LatencySample>>;
};

const STALE_AFTER_MS = 300_000;

export const latencySample = (latency: LatencySlice, id: string): LatencySample => latency.samples[id] ?? DEFAULT_SAMPLE;

export function latencyValue(sample: LatencySample): number | null {
  if (sample.state !== 'fresh' && sample.state !== 'stale') return null;
  const value = sample.displayMs ?? sample.medianMs;
  return value !== null && value > 0 ? value : null;
}

export type LatencyView =
  | { readonly kind: 'measuring' | 'blockedByOtherVpn' | 'noAnswer' | 'unavailable' | 'unknown' }
  | { readonly kind: 'value'; readonly ms: number; readonly stale: boolean };

export function latencyView(sample: LatencySample, blockedByOtherVpn: boolean): LatencyView {
  switch (sample.state) {
    case 'measuring':
      return { kind: 'measuring' };
    case 'failed':
      return { kind: blockedByOtherVpn ? 'blockedByOtherVpn' : 'noAnswer' };
    case 'unsupported':
      return { kind: 'unavailable' };
    case 'fresh':
    case 'stale': {
      const ms = latencyValue(sample);
      return ms === null ? { kind: 'unknown' } : { kind: 'value', ms, stale: sample.state === 'stale' };
    }
    default:
      return { kind: 'unknown' };
  }
}

function frozen(samples: Readonly<Record<string, LatencySample>>, ids: readonly string[]): string[] {
  const valued = ids
    .map((id) => ({ id, value: latencyValue(samples[id] ?? DEFAULT_SAMPLE) }))
    .filter((entry): entry is { id: string; value: number } => entry.value !== null)
    .sort((a, b) => a.value - b.value || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const first = new Set(valued.map((entry) => entry.id));
  return [...valued.map((entry) => entry.id), ...ids.filter((id) => !first.has(id))];
}

type Result = SliceResult<LatencySlice>;

function startMeasuring(latency: LatencySlice, knownIds: readonly string[], ids: readonly string[] | null, explicit: boolean): Result {
  const known = new Set(knownIds);
  const wanted = [...new Set(ids ?? [...known])].filter((id) => known.has(id) && latencySample(latency, id).state !== 'measuring');
  if (wanted.length === 0) return { slice: latency, effects: NO_EFFECTS };
  const samples = { ...latency.samples };
  const started: Record<string, LatencySample> = {};
  for (const id of wanted) {
    samples[id] = { ...latencySample(latency, id), state: 'measuring' };
    started[id] = samples[id];
  }
  return {
    slice: { ...latency, samples },
    effects: [{ kind: 'api.measureLatency', locationIds: wanted, explicit, started }],
  };
}

/** Each id of `ids` still measuring, replaced by `settle` of its sample; null when none was measuring. */
function settleMeasuring(
  samples: Readonly<Record<string, LatencySample>>,
  ids: readonly string[],
  settle: (id: string, old: LatencySample) => LatencySample,
): Record<string, LatencySample> | null {
  const next: Record<string, LatencySample> = { ...samples };
  let changed = false;
  for (const id of ids) {
    const old = next[id];
    if (!old || old.state !== 'measuring') continue;
    changed = true;
    next[id] = settle(id, old);
  }
  return changed ? next : null;
}

/** A measuring sample put back as stale when it still shows a value, else as `otherwise`. */
const staleOr = (old: LatencySample, otherwise: LatencyState, needsTime = false): LatencySample =>
  latencyValue({ ...old, state: 'stale' }) !== null && (!needsTime || old.measuredAtUnixMs > 0)
    ? { ...old, state: 'stale' }
    : { ...old, state: otherwise };

function measured(latency: LatencySlice, a: Extract<CarriedAction, { type: 'latency.measured' }>): Result {
  const rows = new Map(a.measurements.map((row) => [row.locationId, row]));
  const settled = settleMeasuring(latency.samples, a.locationIds, (id, old) => {
    if (a.intercepted) return staleOr(old, 'unsupported', true);
    const row = rows.get(id);
    if (!row) return DEFAULT_SAMPLE;
    if (row.state === 'fresh' && row.ms !== null && row.ms > 0) {
      return { medianMs: row.ms, displayMs: row.ms, state: 'fresh', sampleCount: 1, measuredAtUnixMs: a.measuredAtUnixMs, scope: 'direct' };
    }
    return { ...DEFAULT_SAMPLE, state: row.state === 'failed' ? 'failed' : 'unsupported' };
  });
  let changed = settled !== null;
  const samples: Record<string, LatencySample> = settled ?? { ...latency.samples };
  for (const [id, sample] of Object.entries(samples)) {
    if (sample.state === 'fresh' && a.measuredAtUnixMs - sample.measuredAtUnixMs > STALE_AFTER_MS) {
      samples[id] = { ...sample, state: 'stale' };
      changed = true;
    }
  }
  const blocked = a.foreignTunnel;
  if (!changed) {
    return blocked === latency.blockedByOtherVpn
      ? { slice: latency, effects: NO_EFFECTS }
      : { slice: { ...latency, blockedByOtherVpn: blocked }, effects: NO_EFFECTS };
  }
  const next = {
    samples,
    frozenOrder: frozen(samples, a.knownLocationIds),
    frozenAtUnixMs: a.measuredAtUnixMs,
    blockedByOtherVpn: blocked,
  };
  return a.intercepted && a.explicit
    ? { slice: next, effects: NO_EFFECTS, shell: { snackbar: { messageKey: 'home.latency.intercepted', severity: 'warning' } } }
    : { slice: next, effects: NO_EFFECTS };
}

export const latencyStep: SliceStep<LatencySlice> = (latency, a) => {
  const same: Result = { slice: latency, effects: NO_EFFECTS };
  switch (a.type) {
    case 'latency.measureRequested':
      return startMeasuring(latency, a.knownLocationIds, a.locationIds && a.locationIds.length > 0 ? a.locationIds : null, a.explicit);
    case 'shell.navigateTo':
      // The shell step comes later, so the tab on screen is still the one being left.
      if (a.tab !== 'locations' || a.onScreen.tab === 'locations') return same;
      return startMeasuring(latency, a.knownLocationIds, null, false);
    case 'latency.measured':
      return measured(latency, a);
    case 'latency.measureFailed': {
      const samples = settleMeasuring(latency.samples, a.locationIds, (_id, old) => staleOr(old, 'unknown'));
      const next = samples ? { ...latency, samples } : latency;
      return a.explicit
        ? {
            slice: next,
            effects: NO_EFFECTS,
            shell: { snackbar: { messageKey: a.error.messageKey, severity: 'warning', safeCode: a.error.safeCode } },
          }
        : { slice: next, effects: NO_EFFECTS };
    }
    case 'catalog.loaded':
    case 'ownServers.loaded': {
      let next = latency;
      if (a.type === 'catalog.loaded') {
        const known = new Set(a.knownLocationIds);
        const kept = Object.fromEntries(Object.entries(latency.samples).filter(([id]) => known.has(id)));
        if (Object.keys(kept).length !== Object.keys(latency.samples).length) next = { ...latency, samples: kept };
      }
      if (a.onScreen.tab !== 'locations') return { slice: next, effects: NO_EFFECTS };
      const missing = a.knownLocationIds.filter((id) => !next.samples[id]);
      return missing.length === 0 ? { slice: next, effects: NO_EFFECTS } : startMeasuring(next, a.knownLocationIds, missing, false);
    }
    case 'catalog.sortChanged':
      if (a.mode !== 'latency') return same;
      return { slice: { ...latency, frozenOrder: frozen(latency.samples, a.knownLocationIds) }, effects: NO_EFFECTS };
    case 'session.established':
      // An account new to the session measures its locations afresh.
      if (!a.accountArrived) return same;
      return latency === initialLatency ? same : { slice: initialLatency, effects: NO_EFFECTS };
    case 'session.cleared':
      return latency === initialLatency ? same : { slice: initialLatency, effects: NO_EFFECTS };
    default:
      return same;
  }
};
