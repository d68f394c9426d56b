import type { EngineAnswer } from '../../host/adapter';
import type { Dispatch } from '../types';
import { isUnsupported, toAppError } from '../app-error';
import * as records from '../records/split-tunnel';
import { list } from '../records/values';
import type { EffectContext } from './context';
import type { EffectRun, EffectRuns } from './handlers';
import type { NonSecretOperation } from '../../services/operations';

// The split-tunnel state's loads, which the engine's link asks for as soon as it is up: apart from the feature's
// other runs, which load with their first effect, so that the start carries only these.

type Params = Record<string, unknown>;

// The engine words its answers in the interface's language as it stands when the request goes out.
export const localeOf = (context: EffectContext) => context.getState().settings.locale;
export const withLocale = (params: Params, locale: string): Params => (locale !== '' ? { ...params, locale } : params);

/** `splitTunnel.loaded` from an answer that carries the whole split-tunnel state. */
export function loadedFrom(answer: EngineAnswer, configId: string | null) {
  return {
    type: 'splitTunnel.loaded' as const,
    status: answer.splitTunnel ?? null,
    limits: records.limits(answer.limits),
    configs: list(answer.configs).map(records.config),
    assignments: list(answer.assignments).map(records.assignment),
    configId,
  };
}

function loadFailure(dispatch: Dispatch, error: unknown) {
  if (isUnsupported(error)) dispatch({ type: 'splitTunnel.unavailable' });
  else dispatch({ type: 'splitTunnel.loadFailed', error: toAppError(error) });
}

/** An operation whose answer is the whole state (L) and whose failure turns the feature off or fails the load (F). */
export async function stateCall(
  op: NonSecretOperation,
  params: Params,
  configId: string | null,
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
) {
  try {
    const answer = await context.host.ipcCall(op, params);
    if (!signal.aborted) dispatch(loadedFrom(answer, configId));
  } catch (error) {
    if (!signal.aborted) loadFailure(dispatch, error);
  }
}

const whole = (configId: string | null, context: EffectContext) => withLocale(configId !== null ? { configId } : {}, localeOf(context));

export const load: EffectRun<'splitTunnel.load'> = (effect, dispatch, signal, context) =>
  stateCall('splittunnel.get', whole(effect.configId, context), effect.configId, dispatch, signal, context);

export const revalidate: EffectRun<'splitTunnel.revalidate'> = (effect, dispatch, signal, context) =>
  stateCall('splittunnel.revalidate', whole(effect.configId, context), effect.configId, dispatch, signal, context);

/** The runs the store holds from the start. */
export const splitTunnelLoadRuns: EffectRuns = { 'splitTunnel.load': load, 'splitTunnel.revalidate': revalidate };
