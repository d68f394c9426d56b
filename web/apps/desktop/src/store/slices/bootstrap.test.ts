import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, engineError, harness, kinds, reduce, stateWith } from '../../../test/store-harness';
import { UNREACHABLE_ERROR } from '../app-error';
import { bootstrapLoaded, gatePhase } from './bootstrap';

describe('bootstrap answer', () => {
  it.each([
    [
      'maintenance with an end time',
      { maintenance: { active: true, message: 'Back soon', endsAt: '2026-12-19T12:00:00Z' } },
      { maintenance: { code: 'maintenance', message: 'Back soon', untilUnixMs: Date.parse('2026-12-19T12:00:00Z') } },
    ],
    ['maintenance not active', { maintenance: { active: false, message: 'x' } }, { maintenance: null }],
    [
      'an unreadable end time',
      { maintenance: { active: true, endsAt: 'soon' } },
      { maintenance: { code: 'maintenance', message: null, untilUnixMs: null } },
    ],
    [
      'a required update without a latest version',
      { update: 'required', minimumSupportedVersion: '1.1.0' },
      { updateRequired: true, requiredVersion: '1.1.0', minimumVersion: '1.1.0' },
    ],
    ['an optional update', { update: 'optional', latestVersion: '1.2.0' }, { updateRequired: false, requiredVersion: null }],
    [
      'variants',
      { features: { 'connection.variants': true }, storeUrl: 'https://example.test/dl' },
      { variantsSupported: true, storeUrl: 'https://example.test/dl' },
    ],
  ])('%s', (_name, bootstrap, expected) => {
    expect(bootstrapLoaded({ bootstrap })).toMatchObject(expected);
  });
});

describe('bootstrap reducer', () => {
  it('a required update offers it and holds the sign-in back', () => {
    const loaded = bootstrapLoaded({ bootstrap: { update: 'required', minimumSupportedVersion: '1.1.0' } });
    const { state, effects } = reduce(stateWith({}), { type: 'bootstrap.started' }, loaded);
    expect(state.update).toMatchObject({ mandatory: true, version: '1.1.0', phase: 'available' });
    expect(kinds(effects)).toEqual(['api.bootstrap']);
    expect(gatePhase(state)).toEqual({ kind: 'mandatoryUpdate', info: { version: '1.1.0', mandatory: true } });
  });

  it('an open service restores the session; maintenance gates', () => {
    expect(kinds(reduce(stateWith({}), bootstrapLoaded({ bootstrap: {} })).effects)).toEqual(['auth.restoreSession']);
    const closed = reduce(stateWith({}), bootstrapLoaded({ bootstrap: { maintenance: { active: true } } }));
    expect(kinds(closed.effects)).toEqual([]);
    expect(closed.state.bootstrap.phase.kind).toBe('maintenance');
    expect(gatePhase(closed.state)?.kind).toBe('maintenance');
  });
});

describe('bootstrap request', () => {
  it('an answer that arrives after a newer request is ignored', async () => {
    const first = deferred<Record<string, unknown>>();
    const answers = [() => first.promise, async () => ({ bootstrap: { maintenance: { active: true } } })];
    const h = harness({ engine: { bootstrap: () => answers.shift()!() } });
    h.store.dispatch({ type: 'bootstrap.started' });
    h.store.dispatch({ type: 'bootstrap.retryRequested' });
    await vi.waitFor(() => expect(h.store.getState().bootstrap.phase.kind).toBe('maintenance'));
    first.resolve({ bootstrap: {} });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(h.types().filter((type) => type === 'bootstrap.loaded')).toHaveLength(1);
    expect(h.store.getState().bootstrap.phase.kind).toBe('maintenance');
  });

  it('an engine without the operation proceeds with the defaults', async () => {
    const h = harness({ engine: {} });
    h.store.dispatch({ type: 'bootstrap.started' });
    await vi.waitFor(() => expect(h.store.getState().bootstrap.completed).toBe(true));
    expect(h.ops()).toEqual(['bootstrap', 'auth.status']);
  });

  it('a failure shows the error phase with the mapped error', async () => {
    const h = harness({ engine: { bootstrap: engineError('E_OVERLOADED') } });
    h.store.dispatch({ type: 'bootstrap.started' });
    await vi.waitFor(() => expect(h.store.getState().bootstrap.phase.kind).toBe('error'));
    expect(h.store.getState().bootstrap.lastError).toEqual({
      messageKey: 'common.error.overloaded',
      safeCode: 'E_OVERLOADED',
      retryable: true,
    });
  });
});

describe('bootstrap retry', () => {
  afterEach(() => vi.useRealTimers());

  it('retries at once when the link comes up, then after 5, 10, 20, 30 and 30 s', async () => {
    vi.useFakeTimers();
    const h = harness({ engine: { bootstrap: engineError('E_SERVICE_UNAVAILABLE') } });
    h.store.dispatch({ type: 'bootstrap.started' });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.store.getState().bootstrap.lastError).toEqual(UNREACHABLE_ERROR);
    const requests = () => h.ops().filter((op) => op === 'bootstrap').length;
    expect(requests()).toBe(1);
    h.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    await vi.advanceTimersByTimeAsync(0);
    expect(requests()).toBe(2);
    for (const [delay, count] of [
      [5000, 3],
      [10000, 4],
      [20000, 5],
      [30000, 6],
      [30000, 7],
    ] as const) {
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(requests()).toBe(count - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(requests()).toBe(count);
    }
    h.store.dispose();
  });

  it('leaves failures that are not transient, and a link that is not ready, alone', async () => {
    vi.useFakeTimers();
    const h = harness({ engine: { bootstrap: engineError('E_FORBIDDEN') } });
    h.store.dispatch({ type: 'service.linkChanged', link: 'ready' });
    h.store.dispatch({ type: 'bootstrap.started' });
    await vi.advanceTimersByTimeAsync(120000);
    expect(h.ops().filter((op) => op === 'bootstrap')).toHaveLength(1);
    h.store.dispose();
  });
});
