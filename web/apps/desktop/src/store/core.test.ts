import { describe, expect, it, vi } from 'vitest';
import { createStore } from './core';
import type { EffectHandler, Reducer } from './types';

interface Counter {
  count: number;
}

type CounterAction =
  | { readonly type: 'add' }
  | { readonly type: 'spawn'; readonly kinds: readonly string[] }
  | { readonly type: 'nothing' }
  | { readonly type: 'boom' };

interface CounterEffect {
  readonly kind: string;
}

const NONE: readonly CounterEffect[] = [];

// "add" changes the state; "spawn" changes nothing and starts one effect per `kinds` entry.
const reducer: Reducer<Counter, CounterAction, CounterEffect> = (state, action) => {
  if (action.type === 'add') return { state: { count: state.count + 1 }, effects: NONE };
  if (action.type === 'spawn') {
    return { state, effects: action.kinds.map((kind) => ({ kind })) };
  }
  return { state, effects: NONE };
};

type CounterHandler = EffectHandler<CounterEffect, CounterAction>;

function handler(accepts: string, handle: CounterHandler['handle']): CounterHandler {
  return { canHandle: (effect) => effect.kind === accepts, handle };
}

describe('store core', () => {
  it('queues a dispatch from a listener behind the current action, its listeners and its effect starts', () => {
    const log: string[] = [];
    const store = createStore<Counter, CounterAction, CounterEffect>(
      { count: 0 },
      {
        reducer,
        handlers: [handler('work', () => void log.push('effect started'))],
      },
    );
    store.subscribe((state) => {
      log.push(`state ${state.count}`);
      if (state.count === 1) store.dispatch({ type: 'add' });
    });
    store.subscribeActions((action, state) => log.push(`action ${action.type} ${state.count}`));
    store.dispatch({ type: 'add' });
    store.dispatch({ type: 'spawn', kinds: ['work'] });
    expect(log).toEqual(['state 1', 'action add 1', 'state 2', 'action add 2', 'action spawn 2', 'effect started']);
  });

  it('lets a handler dispatch from its synchronous part without nesting', () => {
    const log: string[] = [];
    const store = createStore<Counter, CounterAction, CounterEffect>(
      { count: 0 },
      {
        reducer,
        handlers: [
          handler('first', (_effect, dispatch) => {
            dispatch({ type: 'add' });
            log.push('first started');
          }),
          handler('second', () => void log.push('second started')),
        ],
      },
    );
    store.subscribeActions((action) => log.push(action.type));
    store.dispatch({ type: 'spawn', kinds: ['first', 'second'] });
    expect(log).toEqual(['spawn', 'first started', 'second started', 'add']);
  });

  it('tells action listeners and the ignored hook about an action that changes nothing', () => {
    const ignored = vi.fn();
    const seen = vi.fn();
    const stateSeen = vi.fn();
    const store = createStore<Counter, CounterAction, CounterEffect>({ count: 0 }, { reducer, handlers: [], onActionIgnored: ignored });
    store.subscribe(stateSeen);
    store.subscribeActions(seen);
    const before = store.getState();
    store.dispatch({ type: 'nothing' });
    expect(store.getState()).toBe(before);
    expect(seen).toHaveBeenCalledWith({ type: 'nothing' }, before);
    expect(ignored).toHaveBeenCalledWith({ type: 'nothing' });
    expect(stateSeen).not.toHaveBeenCalled();
  });

  it('reports an effect no handler takes, and a handler that throws or rejects', async () => {
    const failures: [string, string][] = [];
    const store = createStore<Counter, CounterAction, CounterEffect>(
      { count: 0 },
      {
        reducer,
        handlers: [
          handler('throws', () => {
            throw new Error('sync');
          }),
          handler('rejects', async () => {
            throw new Error('async');
          }),
        ],
        onEffectFailed: (effect, error) => failures.push([effect.kind, (error as Error).message]),
      },
    );
    store.dispatch({ type: 'spawn', kinds: ['orphan', 'throws', 'rejects'] });
    await Promise.resolve();
    await Promise.resolve();
    expect(failures).toEqual([
      ['orphan', "No effect handler is registered for 'orphan'."],
      ['throws', 'sync'],
      ['rejects', 'async'],
    ]);
  });

  it('drops an action its reducer throws on, reports it, and goes on with the queue', () => {
    const failed: [string, string][] = [];
    const store = createStore<Counter, CounterAction, CounterEffect>(
      { count: 0 },
      {
        reducer: (state, action) => {
          if (action.type === 'boom') throw new Error('reducer');
          return reducer(state, action);
        },
        handlers: [],
        onActionFailed: (action, error) => failed.push([action.type, (error as Error).message]),
      },
    );
    const seen: string[] = [];
    store.subscribeActions((action) => seen.push(action.type));
    store.subscribe((state) => {
      if (state.count === 1) {
        store.dispatch({ type: 'boom' });
        store.dispatch({ type: 'add' });
      }
    });
    expect(() => store.dispatch({ type: 'add' })).not.toThrow();
    expect(store.getState().count).toBe(2);
    expect(seen).toEqual(['add', 'add']);
    expect(failed).toEqual([['boom', 'reducer']]);
    store.dispatch({ type: 'boom' });
    store.dispatch({ type: 'add' });
    expect(store.getState().count).toBe(3);
  });

  it('after dispose ignores dispatches, aborts the signal and reports no late failure', async () => {
    const failures = vi.fn();
    let signal: AbortSignal | null = null;
    let reject: (error: Error) => void = () => {};
    const store = createStore<Counter, CounterAction, CounterEffect>(
      { count: 0 },
      {
        reducer,
        handlers: [
          handler('slow', (_effect, _dispatch, given) => {
            signal = given;
            return new Promise<void>((_resolve, fail) => (reject = fail));
          }),
        ],
        onEffectFailed: failures,
      },
    );
    const listener = vi.fn();
    store.subscribeActions(listener);
    store.dispatch({ type: 'spawn', kinds: ['slow'] });
    store.dispose();
    expect(signal!.aborted).toBe(true);
    reject(new Error('aborted'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    store.dispatch({ type: 'add' });
    expect(store.getState().count).toBe(0);
    expect(failures).not.toHaveBeenCalled();
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
