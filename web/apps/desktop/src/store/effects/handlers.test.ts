import { describe, expect, it } from 'vitest';
import type { Effect } from '../types';
import type { EffectContext } from './context';
import { domainHandler, type EffectRuns } from './handlers';

const context = {} as EffectContext;
const effect = (kind: string, n: number) => ({ kind, n }) as unknown as Effect;

describe('a domain whose runs load with its first effect', () => {
  it('starts the effects that came while it loaded in their order, then later ones at once; an unknown kind fails', async () => {
    const started: number[] = [];
    let release: (runs: EffectRuns) => void = () => {};
    const loading = new Promise<EffectRuns>((resolve) => (release = resolve));
    let loads = 0;
    const handler = domainHandler(
      'proxy',
      (kind) => kind.startsWith('proxy.'),
      {},
      context,
      () => {
        loads += 1;
        return loading;
      },
    );
    const run = (e: Effect) => void started.push((e as unknown as { n: number }).n);
    const first = handler.handle(effect('proxy.load', 1), () => {}, new AbortController().signal);
    const second = handler.handle(effect('proxy.load', 2), () => {}, new AbortController().signal);
    const unknown = handler.handle(effect('proxy.nothing', 3), () => {}, new AbortController().signal);
    expect(started).toEqual([]);
    release({ 'proxy.load': run } as EffectRuns);
    await first;
    await second;
    await expect(unknown).rejects.toThrow('proxy: необработанный эффект proxy.nothing');
    expect(started).toEqual([1, 2]);
    handler.handle(effect('proxy.load', 4), () => {}, new AbortController().signal);
    expect(started).toEqual([1, 2, 4]);
    expect(loads).toBe(1);
  });

  it('holds a run it has at hand behind the effects that wait for the later runs, and starts it at once otherwise', async () => {
    const started: number[] = [];
    let release: (runs: EffectRuns) => void = () => {};
    const loading = new Promise<EffectRuns>((resolve) => (release = resolve));
    const run = (e: Effect) => void started.push((e as unknown as { n: number }).n);
    const handler = domainHandler(
      'splitTunnel',
      (kind) => kind.startsWith('splitTunnel.'),
      { 'splitTunnel.load': run } as EffectRuns,
      context,
      () => loading,
    );
    const signal = new AbortController().signal;
    handler.handle(effect('splitTunnel.load', 1), () => {}, signal);
    expect(started).toEqual([1]);
    const saved = handler.handle(effect('splitTunnel.store', 2), () => {}, signal);
    const reloaded = handler.handle(effect('splitTunnel.load', 3), () => {}, signal);
    expect(started).toEqual([1]);
    release({ 'splitTunnel.store': run } as EffectRuns);
    await saved;
    await reloaded;
    expect(started).toEqual([1, 2, 3]);
    handler.handle(effect('splitTunnel.load', 4), () => {}, signal);
    expect(started).toEqual([1, 2, 3, 4]);
  });
});
