import type { EngineAnswer, ServiceInfo } from '../../host/adapter';
import { HostError } from '../../host/host-error';
import { isUnsupported, toAppError, type AppError } from '../app-error';
import { connectionModeStatus, killSwitchRecord, tunnelSnapshot } from '../records/tunnel';
import { list, row, text, unique } from '../records/values';
import type { ConnectionEffect } from '../slices/connection';
import type { ConnectionModeEffect, DiagnosticsCheck, SettingsEffect } from '../slices/settings';
import { updateStatus, LATEST_CHECK_FAILED, type UpdateEffect } from '../slices/update';
import type { AppState } from '../state';
import type { Dispatch } from '../types';
import { writeClipboard } from './clipboard';
import type { EffectContext } from './context';
import { typedRuns } from './handlers';
import type { NonSecretOperation } from '../../services/operations';

type IpcEffect = ConnectionEffect | ConnectionModeEffect | UpdateEffect | Extract<SettingsEffect, { kind: `ipc.${string}` }>;

const background = (dispatch: Dispatch, effect: string, error: unknown) =>
  dispatch({ type: 'shell.backgroundFailed', effect, error: toAppError(error) });

/** A guard that holds while the fields `pick` reads are the ones they were when the call started. */
const unchangedSince = (pick: (state: AppState) => readonly unknown[]) => (start: AppState) => {
  const before = pick(start);
  return (now: AppState) => pick(now).every((value, index) => value === before[index]);
};

const tunnelGuard = unchangedSince(({ connection: c }) => [c.statusRevision, c.intent, c.commandInFlight]);
const updateGuard = unchangedSince(({ update: u }) => [u.statusRevision, u.applyWhenStaged, u.serviceApplyPending]);

/** The engine's refusals of a check or an apply, with the latest-version source's failure kept apart. */
function updateError(error: unknown): AppError {
  if (error instanceof HostError && error.code === 'E_UNAVAILABLE' && error.message === LATEST_CHECK_FAILED) {
    return { messageKey: 'common.error.unavailable', safeCode: LATEST_CHECK_FAILED, retryable: true };
  }
  return toAppError(error);
}

function connectionModeError(error: unknown): AppError {
  if (error instanceof HostError && error.code === 'E_FORBIDDEN') {
    return { messageKey: 'connectionMode.protectionConflict', safeCode: 'E_FORBIDDEN', retryable: false };
  }
  if (error instanceof HostError && error.code === 'E_BUSY') {
    return { messageKey: 'connectionMode.stopFirst', safeCode: 'E_BUSY', retryable: false };
  }
  return toAppError(error);
}

async function tunnelCall(
  op: 'start' | 'stop' | 'status',
  params: Record<string, unknown> | null,
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
  onFailure: (error: unknown) => void,
) {
  const current = tunnelGuard(context.getState());
  let answer: EngineAnswer;
  try {
    answer = await context.host.ipcCall(op, params);
  } catch (error) {
    if (!signal.aborted && current(context.getState())) onFailure(error);
    return;
  }
  if (!signal.aborted && current(context.getState())) {
    dispatch({ type: 'service.statusChanged', snapshot: tunnelSnapshot(answer.tunnel) });
  }
}

async function readKillSwitch(dispatch: Dispatch, context: EffectContext): Promise<void> {
  const answer = await context.host.ipcCall('killswitch.get', null);
  dispatch({ type: 'service.killSwitchChanged', ...killSwitchRecord(answer.killswitch) });
}

async function updateCall(
  op: 'update.check' | 'update.apply',
  failed: 'update.checkFailed' | 'update.applyFailed',
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
) {
  const current = updateGuard(context.getState());
  try {
    const answer = await context.host.ipcCall(op, null);
    if (!signal.aborted && current(context.getState())) dispatch({ type: 'update.statusChanged', ...updateStatus(answer.update) });
  } catch (error) {
    if (!signal.aborted && current(context.getState())) dispatch({ type: failed, error: updateError(error) });
  }
}

async function check(op: NonSecretOperation, context: EffectContext): Promise<Omit<DiagnosticsCheck, 'id'>> {
  try {
    await context.host.ipcCall(op, null);
    return { status: 'pass', safeCode: null };
  } catch (error) {
    if (isUnsupported(error)) return { status: 'unavailable', safeCode: null };
    return { status: 'fail', safeCode: toAppError(error).safeCode };
  }
}

export const ipcRuns = typedRuns<IpcEffect>({
  'ipc.start': (effect, dispatch, signal, context) =>
    tunnelCall(
      'start',
      { locationId: effect.locationId, ...(effect.preferredVariantId !== null ? { variantId: effect.preferredVariantId } : {}) },
      dispatch,
      signal,
      context,
      (error) => dispatch({ type: 'connection.commandFailed', error: toAppError(error) }),
    ),
  'ipc.stop': (_effect, dispatch, signal, context) =>
    tunnelCall('stop', null, dispatch, signal, context, (error) =>
      dispatch({ type: 'connection.commandFailed', error: toAppError(error) }),
    ),
  'ipc.requestStatus': (effect, dispatch, signal, context) =>
    tunnelCall('status', null, dispatch, signal, context, (error) => background(dispatch, effect.kind, error)),
  async 'ipc.requestKillSwitch'(effect, dispatch, signal, context) {
    try {
      const answer = await context.host.ipcCall('killswitch.get', null);
      if (!signal.aborted) dispatch({ type: 'service.killSwitchChanged', ...killSwitchRecord(answer.killswitch) });
    } catch (error) {
      if (!signal.aborted && !isUnsupported(error)) background(dispatch, effect.kind, error);
    }
  },
  async 'ipc.setKillSwitch'(effect, dispatch, signal, context) {
    const params = {
      mode: effect.mode,
      ...(effect.allowLocalNetwork !== undefined ? { allowLocalNetwork: effect.allowLocalNetwork } : {}),
    };
    try {
      const answer = await context.host.ipcCall('killswitch.set', params);
      if (!signal.aborted) dispatch({ type: 'service.killSwitchChanged', ...killSwitchRecord(answer.killswitch) });
    } catch (error) {
      if (signal.aborted) return;
      if (!(error instanceof HostError && error.code === 'E_FORBIDDEN')) {
        dispatch({ type: 'connection.killSwitchFailed', error: toAppError(error, false) });
        return;
      }
      // The engine lets only an elevated helper change the kill switch for this user.
      let outcome: string;
      try {
        outcome = await context.host.killSwitchElevated(effect.mode, effect.allowLocalNetwork);
      } catch {
        outcome = 'failed';
      }
      if (signal.aborted) return;
      if (outcome === 'failed' || outcome === 'unavailable') {
        dispatch({ type: 'connection.killSwitchFailed', error: toAppError(error, false) });
      }
      await readKillSwitch(dispatch, context).catch(() => {});
    }
  },
  async 'ipc.reconnect'(_effect, dispatch, signal, context) {
    let link: string;
    try {
      link = await context.host.serviceLink();
    } catch {
      link = 'disconnected';
    }
    if (!signal.aborted) dispatch({ type: 'service.linkChanged', link });
  },
  async 'ipc.requestCapabilities'(effect, dispatch, signal, context) {
    const hello = context.host.serviceHello().catch((): ServiceInfo | null => null);
    try {
      const answer = await context.host.ipcCall('capabilities', null);
      const info = await hello;
      if (signal.aborted) return;
      const engines = list(row(answer.capabilities).engines).map((engine) => ({ ...row(engine) }));
      dispatch({
        type: 'service.capabilitiesChanged',
        protocolIds: unique(engines.map((engine) => engine.protocolId).filter((id): id is string => typeof id === 'string')),
        engines,
        serviceVersion: text(info?.serviceVersion) ?? '',
        killSwitchSupported: true,
      });
    } catch (error) {
      if (!signal.aborted) background(dispatch, effect.kind, error);
    }
  },
  async 'ipc.runDiagnostics'(_effect, dispatch, signal, context) {
    const [service, controlPlane] = await Promise.all([check('ping', context), check('bootstrap', context)]);
    if (signal.aborted) return;
    dispatch({
      type: 'service.diagnosticsCompleted',
      checks: [
        { id: 'service', ...service },
        { id: 'controlPlane', ...controlPlane },
      ],
      completedAtUnixMs: context.now(),
    });
  },
  async 'ipc.copyDiagnosticsReport'(effect, dispatch) {
    try {
      await writeClipboard(effect.text);
    } catch (error) {
      dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
    }
  },
  async 'ipc.requestConnectionMode'(effect, dispatch, signal, context) {
    try {
      const answer = await context.host.ipcCall('connection.mode.get', null);
      if (!signal.aborted)
        dispatch({
          type: 'settings.connectionModeLoaded',
          generation: effect.generation,
          status: connectionModeStatus(row(answer.connectionMode)),
        });
    } catch (error) {
      if (!signal.aborted) {
        dispatch({
          type: 'settings.connectionModeFailed',
          generation: effect.generation,
          error: connectionModeError(error),
          unsupported: isUnsupported(error),
        });
      }
    }
  },
  async 'ipc.setConnectionMode'(effect, dispatch, signal, context) {
    const params = { mode: effect.mode, ...(effect.listenPort !== undefined ? { listenPort: effect.listenPort } : {}) };
    try {
      const answer = await context.host.ipcCall('connection.mode.set', params);
      if (!signal.aborted)
        dispatch({
          type: 'settings.connectionModeLoaded',
          generation: effect.generation,
          status: connectionModeStatus(row(answer.connectionMode)),
        });
    } catch (error) {
      if (!signal.aborted) {
        dispatch({
          type: 'settings.connectionModeFailed',
          generation: effect.generation,
          error: connectionModeError(error),
          unsupported: isUnsupported(error),
        });
      }
    }
  },
  async 'ipc.copyConnectionModeEndpoint'(effect, dispatch) {
    try {
      await writeClipboard(effect.text);
      dispatch({
        type: 'shell.noticeRequested',
        notice: { id: 'connection-mode-copy', tone: 'success', titleKey: 'connectionMode.copied' },
      });
    } catch (error) {
      dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
    }
  },
  'ipc.checkUpdate': (_effect, dispatch, signal, context) => updateCall('update.check', 'update.checkFailed', dispatch, signal, context),
  'ipc.applyUpdate': (_effect, dispatch, signal, context) => updateCall('update.apply', 'update.applyFailed', dispatch, signal, context),
});
