import { rootReducer } from './root-reducer';
import type { Action, Dispatch, Effect, EffectHandler, Reducer, Reduction } from './types';

export interface StoreOptions<S, A extends { readonly type: string } = Action, E extends { readonly kind: string } = Effect> {
  /** The root reducer when not given; a store over another state must give its own. */
  reducer?: Reducer<S, A, E>;
  handlers: readonly EffectHandler<E, A>[];
  onEffectFailed?: (effect: E, error: unknown) => void;
  onActionIgnored?: (action: A) => void;
  /** A reducer threw on this action: the action is dropped and the queue goes on. */
  onActionFailed?: (action: A, error: unknown) => void;
}

export interface Store<S, A extends { readonly type: string } = Action> {
  getState(): S;
  dispatch: Dispatch<A>;
  subscribe(listener: (state: S) => void): () => void;
  subscribeActions(listener: (action: A, state: S) => void): () => void;
  dispose(): void;
}

export function createStore<S, A extends { readonly type: string } = Action, E extends { readonly kind: string } = Effect>(
  initial: S,
  options: StoreOptions<S, A, E>,
): Store<S, A> {
  const { handlers, onEffectFailed, onActionIgnored, onActionFailed } = options;
  const reducer = options.reducer ?? (rootReducer as unknown as Reducer<S, A, E>);
  let state = initial;
  let draining = false;
  let disposed = false;
  const queue: A[] = [];
  let stateListeners: ((state: S) => void)[] = [];
  let actionListeners: ((action: A, state: S) => void)[] = [];
  const abort = new AbortController();

  const reportFailure = (effect: E, error: unknown) => {
    if (onEffectFailed) onEffectFailed(effect, error);
  };

  function startEffect(effect: E) {
    const handler = handlers.find((candidate) => candidate.canHandle(effect));
    if (!handler) {
      reportFailure(effect, new Error(`No effect handler is registered for '${effect.kind}'.`));
      return;
    }
    let running: Promise<void> | void;
    try {
      running = handler.handle(effect, dispatch, abort.signal);
    } catch (error) {
      reportFailure(effect, error);
      return;
    }
    // A handler that fails after dispose is only seeing its aborted signal: not a failure worth reporting.
    Promise.resolve(running).catch((error: unknown) => {
      if (!disposed) reportFailure(effect, error);
    });
  }

  function process(action: A) {
    let reduction: Reduction<S, E>;
    try {
      reduction = reducer(state, action);
    } catch (error) {
      // A malformed action (a member missing or of the wrong shape) must not stall the actions queued behind it.
      onActionFailed?.(action, error);
      return;
    }
    const { state: next, effects } = reduction;
    const changed = next !== state;
    if (changed) {
      state = next;
      for (const listener of [...stateListeners]) listener(state);
    }
    for (const listener of [...actionListeners]) listener(action, state);
    if (!changed && effects.length === 0 && onActionIgnored) onActionIgnored(action);
    for (const effect of effects) startEffect(effect);
  }

  function dispatch(action: A) {
    if (disposed) return;
    queue.push(action);
    // Actions dispatched from listeners or from a handler's synchronous part wait their turn rather than nest.
    if (draining) return;
    draining = true;
    try {
      while (queue.length > 0 && !disposed) process(queue.shift()!);
    } finally {
      draining = false;
    }
  }

  return {
    getState: () => state,
    dispatch,
    subscribe(listener) {
      stateListeners.push(listener);
      return () => {
        stateListeners = stateListeners.filter((candidate) => candidate !== listener);
      };
    },
    subscribeActions(listener) {
      actionListeners.push(listener);
      return () => {
        actionListeners = actionListeners.filter((candidate) => candidate !== listener);
      };
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      abort.abort();
      stateListeners = [];
      actionListeners = [];
      queue.length = 0;
    },
  };
}
