import { rootReducer } from './root-reducer';
import type { Action, Dispatch, Effect, EffectHandler, Reducer } from './types';

export interface StoreOptions<S> {
  /** The root reducer when not given; a store over another state must give its own. */
  reducer?: Reducer<S>;
  handlers: readonly EffectHandler[];
  onEffectFailed?: (effect: Effect, error: unknown) => void;
  onActionIgnored?: (action: Action) => void;
  /** A reducer threw on this action: the action is dropped and the queue goes on. */
  onActionFailed?: (action: Action, error: unknown) => void;
}

export interface Store<S> {
  getState(): S;
  dispatch: Dispatch;
  subscribe(listener: (state: S) => void): () => void;
  subscribeActions(listener: (action: Action, state: S) => void): () => void;
  dispose(): void;
}

export function createStore<S>(initial: S, options: StoreOptions<S>): Store<S> {
  const { handlers, onEffectFailed, onActionIgnored, onActionFailed } = options;
  const reducer = options.reducer ?? (rootReducer as unknown as Reducer<S>);
  let state = initial;
  let draining = false;
  let disposed = false;
  const queue: Action[] = [];
  let stateListeners: ((state: S) => void)[] = [];
  let actionListeners: ((action: Action, state: S) => void)[] = [];
  const abort = new AbortController();

  const reportFailure = (effect: Effect, error: unknown) => {
    if (onEffectFailed) onEffectFailed(effect, error);
  };

  function startEffect(effect: Effect) {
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

  function process(action: Action) {
    let reduction: ReturnType<Reducer<S>>;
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

  function dispatch(action: Action) {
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
