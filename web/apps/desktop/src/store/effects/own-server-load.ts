import { isUnsupported, toAppError } from '../app-error';
import { mapServers } from '../records/own-server';
import type { EffectRun } from './handlers';

/**
 * The own-server list's load, which the engine's link asks for as soon as it is up: the store holds it from the
 * start, and the feature's other runs load with their first effect.
 */
export function createOwnServerLoadRuns() {
  let loads = 0;
  const load: EffectRun<'ownServer.load'> = async (_effect, dispatch, signal, context) => {
    const mark = ++loads;
    const seen = context.getState().ownServers.servers;
    // Only the newest load may answer, and only over the list it started from.
    const current = () => mark === loads && context.getState().ownServers.servers === seen;
    try {
      const answer = await context.host.ipcCall('ownserver.list', null);
      if (!signal.aborted && current()) dispatch({ type: 'ownServers.loaded', servers: mapServers(answer.servers) });
    } catch (error) {
      if (signal.aborted || !current()) return;
      if (isUnsupported(error)) dispatch({ type: 'ownServers.unavailable' });
      else dispatch({ type: 'ownServers.loadFailed', error: toAppError(error) });
    }
  };

  return { 'ownServer.load': load };
}
