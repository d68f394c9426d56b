import { HostError } from '../../host/host-error';
import { GENERIC_ERROR, isUnsupported, toAppError } from '../app-error';
import { refusalJournalValue, type RefusalReason } from '../slices/connection';
import { logFileName, logLines, logText, SOURCE_OF_TAB, type LogsEffect } from '../slices/logs';
import { writeClipboard } from './clipboard';
import { typedRuns, type EffectRuns } from './handlers';

/**
 * The logs runs of one store. Reads and clears share one request counter: only the latest request's answer
 * applies, so a slow read for the tab the user left cannot fill the tab now shown, nor a read begun before a
 * clear bring the cleared lines back.
 */
export function createLogsRuns(): EffectRuns {
  let request = 0;
  const begin = (signal: AbortSignal) => {
    const mine = ++request;
    return () => !signal.aborted && mine === request;
  };

  return typedRuns<LogsEffect>({
    async 'logs.read'(effect, dispatch, signal, context) {
      const applies = begin(signal);
      const { source, protocol } = effect.filter;
      const params: Record<string, unknown> = { limit: 5000 };
      if (source !== 'all') params.source = SOURCE_OF_TAB[source];
      if (protocol) params.protocol = protocol;
      try {
        const answer = await context.host.ipcCall('logs.read', params);
        if (!applies()) return;
        dispatch({
          type: 'logs.loaded',
          lines: logLines(answer.records),
          truncated: answer.truncated === true,
          available: answer.available !== false,
        });
      } catch (error) {
        if (!applies()) return;
        if (isUnsupported(error)) dispatch({ type: 'logs.loaded', lines: [], truncated: false, available: false });
        else if (protocol && error instanceof HostError && error.code === 'E_INVALID_PARAMS')
          dispatch({ type: 'logs.protocolFilterUnsupported' });
        else dispatch({ type: 'logs.loadFailed', error: toAppError(error) });
      }
    },
    async 'logs.clear'(_effect, dispatch, signal, context) {
      const applies = begin(signal);
      try {
        await context.host.ipcCall('logs.clear', null);
        if (applies()) dispatch({ type: 'logs.cleared' });
      } catch (error) {
        if (applies()) dispatch({ type: 'logs.loadFailed', error: toAppError(error) });
      }
    },
    async 'logs.copy'(effect, dispatch) {
      try {
        await writeClipboard(logText(effect.lines));
        dispatch({ type: 'shell.noticeRequested', notice: { id: 'journal-copy', tone: 'success', titleKey: 'logs.copied' } });
      } catch {
        dispatch({ type: 'shell.effectFailed', error: GENERIC_ERROR });
      }
    },
    async 'logs.save'(effect, dispatch, _signal, context) {
      try {
        await context.host.saveFile(logFileName(effect.locale, context.now()), logText(effect.lines));
      } catch (error) {
        dispatch({ type: 'shell.effectFailed', error: toAppError(error, false) });
      }
    },
  });
}

export type JournalEffect =
  | { readonly kind: 'journal.failed'; readonly source: string; readonly safeCode: string | null; readonly messageKey: string }
  | { readonly kind: 'journal.connectRefused'; readonly reason: RefusalReason };

// A rejected line goes only to the store's failure hook: journalling must never feed on itself.
export const journalRuns = typedRuns<JournalEffect>({
  'journal.failed': (effect, _dispatch, _signal, context) =>
    context.host.journalWrite('error', { source: effect.source, code: effect.safeCode ?? 'none', message: effect.messageKey }),
  'journal.connectRefused': (effect, _dispatch, _signal, context) =>
    context.host.journalWrite('connect_refused', { reason: refusalJournalValue(effect.reason) }),
});
