import { toAppError } from '../app-error';
import { HostError } from '../../host/host-error';
import { importReport, proxyDetail, proxyRecord, proxyRecords, rotationRecord, rotationRuns } from '../records/proxy';
import { num, row, text } from '../records/values';
import { takeSecret } from '../secret-channel';
import type { ProxyEffect } from '../slices/proxies';
import type { Dispatch } from '../types';
import type { EffectContext } from './context';
import { typedRuns, type EffectRuns } from './handlers';
import { createProxyLoadRuns } from './proxy-load';
import type { NonSecretOperation } from '../../services/operations';

// An answer that lacks the record it promises fails like a refusal: the proxy's busy mark must end either way.
const unreadable = (op: string) => new HostError('E_INTERNAL', op, op);

const tooLarge = (error: unknown) =>
  error instanceof HostError && ['file.tooLarge', 'tooLarge'].some((word) => error.code === word || error.message === word);

/** Parameters with the members that are set; the engine reads an absent door or order as "ask me". */
function importParams(effect: { text: string; door: string | null; fieldOrder: string | null; source: string }) {
  return {
    text: effect.text,
    ...(effect.door !== null ? { door: effect.door } : {}),
    ...(effect.fieldOrder !== null ? { fieldOrder: effect.fieldOrder } : {}),
    source: effect.source,
  };
}

async function onProxy(
  op: NonSecretOperation,
  params: Record<string, unknown>,
  proxyId: string,
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
) {
  try {
    const answer = await context.host.ipcCall(op, { proxyId, ...params });
    if (signal.aborted) return;
    const proxy = proxyRecord(answer.proxy);
    if (!proxy) throw unreadable(op);
    dispatch({ type: 'proxy.changed', proxy });
  } catch (error) {
    if (!signal.aborted) dispatch({ type: 'proxy.operationFailed', proxyId, error: toAppError(error) });
  }
}

async function rotation(
  op: NonSecretOperation,
  proxyId: string,
  dispatch: Dispatch,
  signal: AbortSignal,
  context: EffectContext,
  failure: 'proxy.rotationFailed' | 'proxy.operationFailed',
) {
  try {
    const answer = await context.host.ipcCall(op, { proxyId });
    if (signal.aborted) return;
    const record = rotationRecord(answer.rotation);
    if (!record) throw unreadable(op);
    dispatch({ type: 'proxy.rotationChanged', rotation: record });
  } catch (error) {
    if (!signal.aborted) dispatch({ type: failure, proxyId, error: toAppError(error) });
  }
}

/** The proxy runs; the list request counter is the only state they keep. */
export function createProxyRuns(): EffectRuns {
  return typedRuns<ProxyEffect>({
    ...createProxyLoadRuns(),

    async 'proxy.loadDetail'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('proxy.get', { proxyId: effect.proxyId });
        if (signal.aborted) return;
        const detail = proxyDetail(answer.proxyDetail);
        if (!detail) throw unreadable('proxy.get');
        dispatch({ type: 'proxy.detailLoaded', detail });
        const record = rotationRecord(row(answer.proxyDetail).rotation);
        if (record) dispatch({ type: 'proxy.rotationChanged', rotation: record });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.detailFailed', proxyId: effect.proxyId, error: toAppError(error) });
      }
    },

    async 'proxy.import'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('proxy.import', { ...importParams(effect), commit: effect.commit });
        if (signal.aborted) return;
        const report = importReport(answer.report);
        if (effect.commit) dispatch({ type: 'proxy.importCommitted', report, filed: proxyRecords(answer.filed) });
        else dispatch({ type: 'proxy.importPreviewed', report });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.importFailed', error: toAppError(error) });
      }
    },

    async 'proxy.importSelected'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('proxy.importSelected', {
          ...importParams(effect),
          picks: effect.picks,
          names: effect.names,
        });
        if (signal.aborted) return;
        dispatch({ type: 'proxy.importCommitted', report: importReport(answer.report), filed: proxyRecords(answer.filed) });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.importFailed', error: toAppError(error) });
      }
    },

    async 'proxy.openFile'(_effect, dispatch, signal, context) {
      try {
        const choice = await context.host.openTextFile();
        if (!signal.aborted && choice.chosen) dispatch({ type: 'proxy.importFileRead', text: choice.text });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.importFileUnreadable', failure: tooLarge(error) ? 'too_large' : 'undecodable' });
      }
    },

    'proxy.setCountry': (effect, dispatch, signal, context) =>
      onProxy('proxy.country', { countryCode: effect.countryCode }, effect.proxyId, dispatch, signal, context),
    'proxy.setDoor': (effect, dispatch, signal, context) =>
      onProxy('proxy.door', { door: effect.door }, effect.proxyId, dispatch, signal, context),
    'proxy.pin': (effect, dispatch, signal, context) =>
      onProxy('proxy.pin', { pinned: effect.pinned }, effect.proxyId, dispatch, signal, context),

    async 'proxy.forget'(effect, dispatch, signal, context) {
      try {
        await context.host.ipcCall('proxy.forget', { proxyId: effect.proxyId });
        if (!signal.aborted) dispatch({ type: 'proxy.forgotten', proxyId: effect.proxyId });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.operationFailed', proxyId: effect.proxyId, error: toAppError(error) });
      }
    },

    'proxy.rotate': (effect, dispatch, signal, context) =>
      rotation('proxy.rotate', effect.proxyId, dispatch, signal, context, 'proxy.rotationFailed'),
    'proxy.cancelRotation': (effect, dispatch, signal, context) =>
      rotation('proxy.rotateCancel', effect.proxyId, dispatch, signal, context, 'proxy.rotationFailed'),
    'proxy.rotateSkipCheck': (effect, dispatch, signal, context) =>
      rotation('proxy.rotateSkipCheck', effect.proxyId, dispatch, signal, context, 'proxy.operationFailed'),

    async 'proxy.loadHistory'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('proxy.rotations', { proxyId: effect.proxyId });
        if (!signal.aborted) dispatch({ type: 'proxy.historyLoaded', proxyId: effect.proxyId, runs: rotationRuns(answer.proxyRuns) });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.historyFailed', proxyId: effect.proxyId, error: toAppError(error) });
      }
    },

    async 'proxy.check'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('proxy.check', { proxyId: effect.proxyId });
        if (signal.aborted) return;
        const reading = row(answer.reading);
        dispatch({
          type: 'proxy.checked',
          proxyId: effect.proxyId,
          kind: text(reading.kind),
          address: text(reading.address) ?? '',
          elapsedMs: num(reading.elapsedMs) ?? 0,
          reason: text(reading.reason) ?? '',
        });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.checkFailed', proxyId: effect.proxyId, error: toAppError(error) });
      }
    },

    async 'proxy.document'(effect, dispatch, signal, context) {
      try {
        const answer = await context.host.ipcCall('proxy.document', { proxyId: effect.proxyId });
        if (signal.aborted) return;
        const document = row(answer.proxyDocument);
        dispatch({
          type: 'proxy.documentProduced',
          document: { proxyId: effect.proxyId, text: text(document.text) ?? '', fileName: text(document.fileName) ?? '' },
        });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.operationFailed', proxyId: effect.proxyId, error: toAppError(error) });
      }
    },

    async 'proxy.copyDocument'(effect, dispatch, signal, context) {
      try {
        await context.host.clipboardEphemeral(effect.text);
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.documentCopyFailed', error: toAppError(error, false) });
      }
    },

    // The password is taken once from the secret channel into the secret-bearing command; an empty name or
    // password is left out, so the engine keeps what it has.
    async 'proxy.saveCredentials'({ proxyId, username, password }, dispatch, signal, context) {
      const secret = takeSecret(password) ?? '';
      try {
        await context.host.proxyCredentials({
          proxyId,
          ...(username !== '' ? { username } : {}),
          ...(secret !== '' ? { password: secret } : {}),
        });
        if (signal.aborted) return;
        dispatch({ type: 'proxy.credentialsClosed' });
        dispatch({ type: 'proxy.selected', proxyId });
      } catch (error) {
        if (!signal.aborted) dispatch({ type: 'proxy.credentialsFailed', error: toAppError(error) });
      }
    },
  });
}
