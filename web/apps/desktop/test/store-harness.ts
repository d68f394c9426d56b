import { HostError } from '../src/host/host-error';
import type { EngineAnswer, HostAdapter } from '../src/host/adapter';
import { createI18n } from '../src/i18n/text-set';
import { createAppStore } from '../src/store/app-store';
import type { DomainRuns } from '../src/store/effects/handlers';
import type { TunnelPhase, TunnelSnapshot } from '../src/store/records/tunnel';
import { rootReducer } from '../src/store/root-reducer';
import { initialAppState, type AppState } from '../src/store/state';
import type { Action, Effect } from '../src/store/types';
import { recordingHost } from './fake-host';
import { preloaded } from './preloaded-domains';

/** An engine answer: a record, a failure code, or a function of the parameters (which may wait). */
export type EngineReply = EngineAnswer | HostError | ((params: Record<string, unknown> | null) => EngineAnswer | Promise<EngineAnswer>);

export const engineError = (code: string, extra: { message?: string; reason?: string; retryAfterMs?: number } = {}) =>
  new HostError(code, extra.message ?? code, 'op', extra.reason ?? null, null, extra.retryAfterMs ?? null);

/** A promise with its resolver, for answers a test releases when it wants. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * A whole store over the recording host, whose `ipcCall` answers by operation from `engine` and refuses any
 * other operation with "E_UNKNOWN_OP". The log records every host call; `actions` every dispatched action.
 */
export function harness(
  options: {
    engine?: Record<string, EngineReply>;
    host?: Parameters<typeof recordingHost>[1];
    initial?: AppState;
    runs?: DomainRuns;
    now?: () => number;
  } = {},
) {
  const engine = options.engine ?? {};
  const calls: { op: string; params: Record<string, unknown> | null }[] = [];
  const ipcCall: HostAdapter['ipcCall'] = async (op, params) => {
    calls.push({ op, params: params ?? null });
    const reply = Object.hasOwn(engine, op) ? engine[op] : undefined;
    if (reply === undefined) throw new HostError('E_UNKNOWN_OP', 'unknown', op);
    if (reply instanceof HostError) throw reply;
    return typeof reply === 'function' ? reply(params ?? null) : reply;
  };
  const fake = recordingHost('main', {
    ipcCall,
    journalWrite: async () => {},
    trayUpdate: async () => {},
    serviceHello: async () => null,
    ...options.host,
  });
  const failed: string[] = [];
  const actions: Action[] = [];
  const store = createAppStore({
    host: fake.host,
    i18n: createI18n('en'),
    receiptStorage: null,
    now: options.now ?? (() => 1_800_000_000_000),
    onEffectFailed: (effect, error) => failed.push(`${effect.kind}: ${(error as Error).message}`),
    ...(options.initial ? { initial: options.initial } : {}),
    runs: { tray: { 'tray.update': () => {} }, ...options.runs },
    preloaded,
  });
  store.subscribeActions((action) => actions.push(action));
  return {
    store,
    host: fake.host,
    calls,
    ops: () => calls.map((call) => call.op),
    actions,
    types: () => actions.map((a) => a.type),
    failed,
    log: fake.log,
  };
}

/** Reduces actions in turn from `state`, collecting every effect. */
export function reduce(state: AppState, ...actions: Action[]): { state: AppState; effects: Effect[] } {
  let current = state;
  const effects: Effect[] = [];
  for (const action of actions) {
    const result = rootReducer(current, action);
    current = result.state;
    effects.push(...result.effects);
  }
  return { state: current, effects };
}

export const kinds = (effects: readonly Effect[]) => effects.map((effect) => effect.kind);

/** The engine's word on the tunnel: in the given phase, nothing else known. */
export const tunnelSnapshot = (phase: TunnelPhase, patch: Partial<TunnelSnapshot> = {}): TunnelSnapshot => ({
  phase,
  locationId: null,
  protocolId: null,
  phaseKey: null,
  connectedAtUnixMs: null,
  safeErrorCode: null,
  carriesDatagrams: null,
  traffic: null,
  ...patch,
});

/** The initial state with some slices patched. */
export function stateWith(patch: { [K in keyof AppState]?: Partial<AppState[K]> }): AppState {
  const state = initialAppState();
  const next: Record<string, unknown> = { ...state };
  for (const [key, value] of Object.entries(patch)) next[key] = { ...(state as unknown as Record<string, object>)[key], ...value };
  return next as unknown as AppState;
}
