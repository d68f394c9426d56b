import type { EngineAnswer } from '../../host/adapter';
import { HostError } from '../../host/host-error';
import type { Action, Dispatch } from '../types';
import { isUnsupported, toAppError, type AppError } from '../app-error';
import * as records from '../records/split-tunnel';
import { list, row, text } from '../records/values';
import type { SplitTunnelEffect } from '../slices/split-tunnel';
import { writeClipboard } from './clipboard';
import { ProgramIconCache } from './program-icons';
import type { EffectContext } from './context';
import { typedRuns } from './handlers';
import { encodeLocalSet, randomUuid } from './split-set-payload';
import { load, loadedFrom, localeOf, revalidate, stateCall, withLocale } from './split-tunnel-load';
import type { NonSecretOperation } from '../../services/operations';

export const MODE_CONFIRM_MS = 5000;
export const SCAN_POLL_MS = 1000;

type Params = Record<string, unknown>;

const hostCode = (error: unknown) => (error instanceof HostError ? error.code : null);

/** An export or preview: an engine without sharing turns it off, any other failure is the caller's. */
async function sharingCall(
  op: NonSecretOperation,
  params: Params,
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
  answered: (answer: EngineAnswer) => Action,
  failed: (error: AppError) => Action,
) {
  try {
    const answer = await context.host.ipcCall(op, params);
    if (!signal.aborted) dispatch(answered(answer));
  } catch (error) {
    if (signal.aborted) return;
    dispatch(isUnsupported(error) ? { type: 'splitTunnel.shareUnavailable' } : failed(toAppError(error)));
  }
}

const progress = (answer: EngineAnswer) => ({
  type: 'splitTunnel.scanProgressed' as const,
  watching: answer.watching === true,
  names: typeof answer.names === 'number' ? answer.names : 0,
  queries: typeof answer.queries === 'number' ? answer.queries : 0,
  remainingSeconds: typeof answer.remainingSeconds === 'number' ? answer.remainingSeconds : 0,
  dropped: typeof answer.dropped === 'number' ? answer.dropped : 0,
});

const savedScansLoaded = (answer: EngineAnswer) => ({
  type: 'splitTunnel.savedScansLoaded' as const,
  scans: list(answer.scans).map(records.savedScan),
});

function reviewLoaded(answer: EngineAnswer) {
  const review = row(answer.review);
  return {
    type: 'splitTunnel.reviewLoaded' as const,
    ignored: records.matchers(review.ignored),
    dismissed: list(review.dismissed).map((entry) => {
      const record = row(entry);
      return { scanId: text(record.scanId) ?? '', zones: list(record.zones).filter((z): z is string => typeof z === 'string') };
    }),
  };
}

function selfTested(answer: EngineAnswer) {
  const probe = row(answer.probe);
  return {
    type: 'splitTunnel.selfTested' as const,
    available: probe.available === true,
    reason: text(probe.reason),
    verdicts: list(probe.verdicts).map(records.verdict),
    controls: list(probe.controls).map(records.verdict),
  };
}

/** The scan and saved-scan reads of one store, with the counters that order their answers. */
export function createSplitTunnelRuns() {
  let scanCounter = 0;
  let readCounter = 0;
  let icons: ProgramIconCache | null = null;

  // One cache for the store's life: its answers and its expiry timer reach the views as `splitTunnel.iconsChanged`.
  function iconCache(dispatch: Dispatch, signal: AbortSignal, context: EffectContext): ProgramIconCache {
    if (icons !== null) return icons;
    const cache = new ProgramIconCache((names, remember) => context.host.appIcons(names, remember), context.now);
    const stop = cache.subscribe(() => {
      if (!signal.aborted) dispatch({ type: 'splitTunnel.iconsChanged', icons: cache.icons() });
    });
    signal.addEventListener('abort', stop, { once: true });
    icons = cache;
    return cache;
  }

  const scanStillWanted = (mark: number, signal: AbortSignal, context: EffectContext) =>
    !signal.aborted && mark === scanCounter && context.getState().splitTunnel.scan?.running === true;

  async function reloadSavedScans(dispatch: Dispatch, signal: AbortSignal, context: EffectContext) {
    try {
      const answer = await context.host.ipcCall('splittunnel.scans.list', {});
      if (!signal.aborted) dispatch(savedScansLoaded(answer));
    } catch (error) {
      if (!signal.aborted) dispatch({ type: 'splitTunnel.savedScansFailed', error: toAppError(error) });
    }
  }

  return typedRuns<SplitTunnelEffect>({
    'splitTunnel.load': load,
    'splitTunnel.revalidate': revalidate,
    'splitTunnel.setMode': (effect, dispatch, signal, context) =>
      stateCall(
        'splittunnel.set',
        { action: 'mode', baseGeneration: effect.baseGeneration, mode: effect.mode, locale: localeOf(context) },
        null,
        dispatch,
        signal,
        context,
      ),
    async 'splitTunnel.awaitMode'(effect, dispatch, signal, context) {
      await context.wait(MODE_CONFIRM_MS);
      // The reducer drops this for a request that the engine already closed.
      if (!signal.aborted) dispatch({ type: 'splitTunnel.modeNotConfirmed', token: effect.token });
    },
    'splitTunnel.setEnabled': (effect, dispatch, signal, context) =>
      stateCall(
        'splittunnel.set',
        {
          action: effect.enabled ? 'enable' : 'disable',
          baseGeneration: effect.baseGeneration,
          scope: effect.scope,
          configId: effect.configId,
          locale: localeOf(context),
        },
        effect.configId,
        dispatch,
        signal,
        context,
      ),
    async 'splitTunnel.store'(effect, dispatch, signal, context) {
      const configId = effect.configId ?? randomUuid();
      const payload = encodeLocalSet({ id: configId, revision: effect.revision, name: effect.name, matchers: effect.matchers });
      const params = {
        action: 'store',
        baseGeneration: effect.baseGeneration,
        scope: 'local',
        configId,
        locale: localeOf(context),
        payload,
      };
      const fromScan = effect.savedScanId;
      try {
        const answer = await context.host.ipcCall('splittunnel.set', params);
        if (signal.aborted) return;
        dispatch(loadedFrom(answer, configId));
        if (fromScan !== undefined) dispatch({ type: 'splitTunnel.savedScanWriteFinished', scanId: fromScan, error: null });
        else dispatch({ type: 'splitTunnel.saved' });
      } catch (error) {
        if (signal.aborted) return;
        if (fromScan !== undefined) dispatch({ type: 'splitTunnel.savedScanWriteFinished', scanId: fromScan, error: toAppError(error) });
        else if (isUnsupported(error)) dispatch({ type: 'splitTunnel.unavailable' });
        else dispatch({ type: 'splitTunnel.saveFailed', error: toAppError(error) });
      }
    },
    'splitTunnel.delete': (effect, dispatch, signal, context) =>
      stateCall(
        'splittunnel.set',
        { action: 'delete', baseGeneration: effect.baseGeneration, scope: 'local', configId: effect.configId, locale: localeOf(context) },
        null,
        dispatch,
        signal,
        context,
      ),
    async 'splitTunnel.validate'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('splittunnel.validateMatcher', { kind: effect.matcherKind ?? '', value: effect.value });
        if (signal.aborted) return;
        const v = row(answer.validation);
        dispatch({
          type: 'splitTunnel.draftValidated',
          token: effect.token,
          validation: {
            valid: v.valid === true,
            kind: text(v.kind),
            canonicalValue: text(v.canonicalValue),
            display: text(v.display),
            errorCode: text(v.errorCode),
          },
        });
      } catch (error) {
        if (signal.aborted) return;
        dispatch({
          type: 'splitTunnel.draftValidated',
          token: effect.token,
          validation: { valid: false, kind: null, canonicalValue: null, display: null, errorCode: hostCode(error) },
        });
      }
    },
    // The file way to a program rule: the host's Open dialog; a file that is not a program adds nothing and says so.
    async 'splitTunnel.pickProgramFile'(_effect, dispatch, signal, context) {
      try {
        const choice = await context.host.pickProgram();
        if (signal.aborted || !choice.chosen) return;
        // The host answers `program` as a boolean, whatever the adapter's record says.
        if (choice.program !== (true as unknown)) dispatch({ type: 'splitTunnel.programFileRefused', notice: 'notProgram' });
        else dispatch({ type: 'splitTunnel.appPicked', name: choice.name });
      } catch {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.programFileRefused', notice: 'failed' });
      }
    },
    async 'splitTunnel.loadApps'(_effect, dispatch, signal, context) {
      try {
        const apps = await context.host.runningApps();
        if (!signal.aborted) {
          dispatch({
            type: 'splitTunnel.appsLoaded',
            apps: list(apps)
              .map(records.runningApp)
              .filter((app): app is records.RunningApp => app !== null),
          });
        }
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.appsFailed', error: toAppError(error) });
      }
    },
    async 'splitTunnel.scanStart'(effect, dispatch, signal, context) {
      scanCounter += 1;
      const ignored = effect.ignored.map((m) => ({ kind: m.kind, value: m.value, display: '' }));
      try {
        const answer = await context.host.ipcCall('splittunnel.watch.start', { windowSeconds: effect.windowSeconds, ignored });
        if (!signal.aborted) dispatch(progress(answer));
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.scanFailed', safeCode: hostCode(error) });
      }
    },
    async 'splitTunnel.scanPoll'(_effect, dispatch, signal, context) {
      const mark = scanCounter;
      await context.wait(SCAN_POLL_MS);
      // A stop or a new scan while this poll waited makes it moot.
      if (!scanStillWanted(mark, signal, context)) return;
      try {
        const answer = await context.host.ipcCall('splittunnel.watch.progress', null);
        if (scanStillWanted(mark, signal, context)) dispatch(progress(answer));
      } catch (error) {
        if (scanStillWanted(mark, signal, context)) dispatch({ type: 'splitTunnel.scanFailed', safeCode: hostCode(error) });
      }
    },
    async 'splitTunnel.scanStop'(_effect, dispatch, signal, context) {
      scanCounter += 1;
      try {
        const answer = await context.host.ipcCall('splittunnel.watch.stop', null);
        if (!signal.aborted) {
          dispatch({
            type: 'splitTunnel.scanFinished',
            zones: records.zones(answer.zones),
            dropped: typeof answer.dropped === 'number' ? answer.dropped : 0,
          });
        }
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.scanFailed', safeCode: hostCode(error) });
      }
    },
    async 'splitTunnel.saveScan'(effect, dispatch, signal, context) {
      const mark = scanCounter;
      try {
        const answer = await context.host.ipcCall('splittunnel.scans.save', effect.name !== '' ? { name: effect.name } : {});
        if (signal.aborted) return;
        dispatch(savedScansLoaded(answer));
        if (mark === scanCounter) dispatch({ type: 'splitTunnel.scanSaveCompleted', saved: true });
      } catch (error) {
        if (signal.aborted) return;
        dispatch({ type: 'splitTunnel.savedScansFailed', error: toAppError(error) });
        if (mark === scanCounter) dispatch({ type: 'splitTunnel.scanSaveCompleted', saved: false });
      }
    },
    'splitTunnel.savedScans': (_effect, dispatch, signal, context) => reloadSavedScans(dispatch, signal, context),
    async 'splitTunnel.readScan'(effect, dispatch, signal, context) {
      readCounter += 1;
      const mark = readCounter;
      const latest = () => !signal.aborted && mark === readCounter;
      try {
        const answer = await context.host.ipcCall('splittunnel.scans.get', { scanId: effect.scanId });
        if (!latest()) return;
        if (Array.isArray(answer.scans)) dispatch(savedScansLoaded(answer));
        if (answer.scan !== undefined && answer.scan !== null) {
          dispatch({
            type: 'splitTunnel.savedScanLoaded',
            scan: records.savedScan(answer.scan),
            zones: records.zones(row(answer.scan).zones),
          });
        }
      } catch (error) {
        if (latest()) dispatch({ type: 'splitTunnel.savedScansFailed', error: toAppError(error) });
      }
    },
    async 'splitTunnel.deleteScan'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('splittunnel.scans.delete', { scanId: effect.scanId });
        if (signal.aborted) return;
        dispatch(savedScansLoaded(answer));
        dispatch({ type: 'splitTunnel.savedScanWriteFinished', scanId: effect.scanId, error: null });
      } catch (error) {
        if (signal.aborted) return;
        dispatch({ type: 'splitTunnel.savedScansFailed', error: toAppError(error) });
        dispatch({ type: 'splitTunnel.savedScanWriteFinished', scanId: effect.scanId, error: toAppError(error) });
      }
    },
    async 'splitTunnel.review'(_effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('splittunnel.review.get', {});
        if (!signal.aborted) dispatch(reviewLoaded(answer));
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.reviewFailed', error: toAppError(error) });
      }
    },
    async 'splitTunnel.setReview'(effect, dispatch, signal, context) {
      const params: Params = effect.matcher
        ? { action: effect.action, matcher: { kind: effect.matcher.kind, value: effect.matcher.value } }
        : { action: effect.action, scanId: effect.scanId, zone: effect.zone };
      let failure: ReturnType<typeof toAppError> | null = null;
      try {
        const answer = await context.host.ipcCall('splittunnel.review.set', params);
        if (signal.aborted) return;
        dispatch(reviewLoaded(answer));
      } catch (error) {
        if (signal.aborted) return;
        failure = toAppError(error);
        dispatch({ type: 'splitTunnel.reviewFailed', error: failure });
      }
      if (effect.action === 'dismiss') {
        dispatch({ type: 'splitTunnel.savedScanWriteFinished', scanId: effect.scanId, dismissedZone: effect.zone, error: failure });
      }
      if (failure === null && effect.action !== 'unignore') await reloadSavedScans(dispatch, signal, context);
    },
    async 'splitTunnel.setAssignments'(effect, dispatch, signal, context) {
      const modes = effect.modes.map((a) => ({ mode: a.mode, cloud: a.cloud, local: a.local }));
      try {
        const answer = await context.host.ipcCall(
          'splittunnel.assignments.set',
          withLocale({ baseGeneration: effect.baseGeneration, modes }, localeOf(context)),
        );
        if (!signal.aborted) dispatch(loadedFrom(answer, null));
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.modeSetsFailed', error: toAppError(error) });
      }
    },
    async 'splitTunnel.selfTest'(_effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('splittunnel.probe', null);
        if (!signal.aborted) dispatch(selfTested(answer));
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.selfTestFailed', error: toAppError(error) });
      }
    },
    'splitTunnel.export': (effect, dispatch, signal, context) =>
      sharingCall(
        'splittunnel.export',
        { configId: effect.configId, locale: localeOf(context) },
        dispatch,
        signal,
        context,
        (answer) => {
          const share = records.share(answer.share);
          // An answer without its link shares nothing: the dialog says so instead of loading for ever.
          if (share.link === '') throw new HostError('E_INTERNAL', 'splittunnel.export', 'splittunnel.export');
          return { type: 'splitTunnel.shareLoaded', share: { ...share, configId: share.configId || effect.configId } };
        },
        (error) => ({ type: 'splitTunnel.shareFailed', error }),
      ),
    'splitTunnel.preview': (effect, dispatch, signal, context) =>
      sharingCall(
        'splittunnel.preview',
        { text: effect.text, locale: localeOf(context) },
        dispatch,
        signal,
        context,
        (answer) => ({ type: 'splitTunnel.importPreviewed', text: effect.text, preview: records.preview(answer.preview) }),
        (error) => ({ type: 'splitTunnel.importPreviewFailed', text: effect.text, error }),
      ),
    async 'splitTunnel.import'(effect, dispatch, signal, context) {
      const params = {
        action: 'import',
        baseGeneration: effect.baseGeneration,
        scope: 'local',
        payload: effect.payload,
        locale: localeOf(context),
      };
      try {
        const answer = await context.host.ipcCall('splittunnel.set', params);
        if (signal.aborted) return;
        dispatch(loadedFrom(answer, null));
        dispatch({ type: 'splitTunnel.importClosed' });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.importFailed', error: toAppError(error) });
      }
    },
    async 'splitTunnel.copyLink'(effect, dispatch) {
      try {
        await writeClipboard(effect.link);
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
    async 'splitTunnel.saveShare'(effect, dispatch, _signal, context) {
      try {
        await context.host.saveFile(effect.fileName, effect.link);
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
    'splitTunnel.askIcons'(effect, dispatch, signal, context) {
      if (!signal.aborted) iconCache(dispatch, signal, context).request(effect.names, effect.remember);
    },
    async 'splitTunnel.openShareFile'(_effect, dispatch, signal, context) {
      try {
        const choice = await context.host.openTextFile();
        if (!signal.aborted && choice.chosen) dispatch({ type: 'splitTunnel.importOpened', text: choice.text });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'splitTunnel.importPreviewFailed', error: toAppError(error, false) });
      }
    },
  });
}
