// Actions and effects are plain records: a `type` or `kind` of "<domain>.<event>" plus payload members.

export interface Action {
  readonly type: string;
  readonly [member: string]: unknown;
}

export interface Effect {
  readonly kind: string;
  readonly [member: string]: unknown;
}

export type Dispatch = (action: Action) => void;

export interface EffectHandler {
  canHandle(effect: Effect): boolean;
  handle(effect: Effect, dispatch: Dispatch, signal: AbortSignal): Promise<void> | void;
}

export interface Reduction<S> {
  readonly state: S;
  readonly effects: readonly Effect[];
}

export type Reducer<S> = (state: S, action: Action) => Reduction<S>;

/** The one shared empty list, so steps that add nothing allocate nothing. */
export const NO_EFFECTS: readonly Effect[] = Object.freeze([]);
