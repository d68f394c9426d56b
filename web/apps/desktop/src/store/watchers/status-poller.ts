import { toAppError } from '../app-error';
import type { Store } from '../core';
import type { EffectContext } from '../effects/context';
import { tunnelSnapshot } from '../records/tunnel';
import { effectivePhase, type ConnectionSlice } from '../slices/connection';
import type { AppState } from '../state';
import type { Watcher } from './watcher';

export const STATUS_POLL_MS = 5000;

const MOVING = new Set(['preparing', 'connecting', 'reconnecting', 'disconnecting']);

const polls = (connection: ConnectionSlice) =>
  connection.link === 'ready' && !connection.commandInFlight && MOVING.has(effectivePhase(connection));

const KEYS = ['statusRevision', 'link', 'reported', 'intent', 'commandInFlight', 'locationId'] as const;
const moved = (a: ConnectionSlice, b: ConnectionSlice) => KEYS.some((key) => a[key] !== b[key]);

/** Asks the engine for the tunnel's state while a transition is under way and its events have gone quiet. */
export function startStatusPoller(store: Store<AppState>, context: Pick<EffectContext, 'host'>): Watcher {
  let last = store.getState().connection;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let polling = false;
  // Bumped by every change of the connection: a poll answered after it is void.
  let epoch = 0;
  let failureReported = false;
  let stopped = false;

  const arm = () => {
    if (stopped || timer !== null || polling || !polls(store.getState().connection)) return;
    timer = setTimeout(poll, STATUS_POLL_MS);
  };

  async function poll() {
    timer = null;
    if (stopped || !polls(store.getState().connection)) return;
    const started = epoch;
    polling = true;
    try {
      const answer = await context.host.ipcCall('status', null);
      if (!stopped && started === epoch) store.dispatch({ type: 'service.statusChanged', snapshot: tunnelSnapshot(answer.tunnel) });
    } catch (error) {
      if (!stopped && started === epoch && !failureReported) {
        failureReported = true;
        store.dispatch({ type: 'shell.backgroundFailed', effect: 'ipc.requestStatus', error: toAppError(error) });
      }
    } finally {
      polling = false;
      arm();
    }
  }

  const unsubscribe = store.subscribe((state) => {
    if (!moved(last, state.connection)) {
      last = state.connection;
      return;
    }
    last = state.connection;
    epoch++;
    failureReported = false;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    arm();
  });
  arm();

  return {
    stop() {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      unsubscribe();
    },
  };
}
