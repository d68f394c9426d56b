// Actions and effects are closed unions of plain records: a `type` or `kind` of "<domain>.<event>" plus payload
// members. Each domain declares its own beside its reducer; the lists in actions.ts gather them, so a reducer
// case, a handler run or a dispatch that names a type nobody declares fails to compile.
import type { Action, Effect } from './actions';

export type { Action, Effect };

// The store core is generic so that it can run over any state and unions of its own; the application's store
// runs over the unions above, which are the defaults.
export type Dispatch<A = Action> = (action: A) => void;

export interface EffectHandler<E = Effect, A = Action> {
  canHandle(effect: E): boolean;
  handle(effect: E, dispatch: Dispatch<A>, signal: AbortSignal): Promise<void> | void;
}

export interface Reduction<S, E = Effect> {
  readonly state: S;
  readonly effects: readonly E[];
}

export type Reducer<S, A = Action, E = Effect> = (state: S, action: A) => Reduction<S, E>;

/** The one shared empty list, so steps that add nothing allocate nothing. */
export const NO_EFFECTS: readonly Effect[] = Object.freeze([]);
