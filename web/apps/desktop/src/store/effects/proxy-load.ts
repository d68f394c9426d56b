import { isUnsupported, toAppError } from '../app-error';
import { journalEntries, proxyRecords } from '../records/proxy';
import type { EffectRun } from './handlers';

/**
 * The proxy list's and journal's loads, which the engine's link asks for as soon as it is up: the store holds
 * them from the start, and the feature's other runs load with their first effect.
 */
export function createProxyLoadRuns() {
  let listRequest = 0;
  const load: EffectRun<'proxy.load'> = async (_effect, dispatch, signal, context) => {
    const request = ++listRequest;
    const seen = context.getState().proxies.proxies;
    // An answer overtaken by a newer request, or by a list the engine pushed meanwhile, is dropped.
    const applies = () => !signal.aborted && request === listRequest && context.getState().proxies.proxies === seen;
    try {
      const answer = await context.host.ipcCall('proxy.list', null);
      if (applies()) dispatch({ type: 'proxy.loaded', proxies: proxyRecords(answer.proxies) });
    } catch (error) {
      if (!applies()) return;
      dispatch(isUnsupported(error) ? { type: 'proxy.unavailable' } : { type: 'proxy.loadFailed', error: toAppError(error) });
    }
  };

  const loadJournal: EffectRun<'proxy.loadJournal'> = async (_effect, dispatch, signal, context) => {
    try {
      const answer = await context.host.ipcCall('proxy.journal', null);
      if (!signal.aborted) dispatch({ type: 'proxy.journalLoaded', entries: journalEntries(answer.proxyJournal) });
    } catch (error) {
      if (signal.aborted) return;
      // A journal that cannot be read shows as empty.
      dispatch({ type: 'proxy.journalLoaded', entries: [] });
      if (!isUnsupported(error)) dispatch({ type: 'proxy.loadFailed', error: toAppError(error) });
    }
  };

  return { 'proxy.load': load, 'proxy.loadJournal': loadJournal };
}
