import { describe, expect, it } from 'vitest';
import type { EngineAnswer } from '../../host/adapter';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import { logFileName, logLine, logText, visibleLines, type LogLine } from './logs';

const line = (severity: LogLine['severity'], message: string = severity): LogLine => ({
  at: 't',
  severity,
  tab: 'service',
  message,
  protocol: null,
  route: null,
});

describe('logs', () => {
  it('maps engine records, unknown values to their defaults', () => {
    expect(logLine({ at: 'a', level: 'WARN', source: 'engine.stream', message: 'm', protocol: 'awg', route: 'vpn' })).toEqual({
      at: 'a',
      severity: 'warning',
      tab: 'engineStream',
      message: 'm',
      protocol: 'awg',
      route: 'vpn',
    });
    expect(logLine({ level: 'TRACE', source: 'kernel', route: 'tor' })).toMatchObject({ severity: 'info', tab: 'service', route: null });
  });

  it.each([
    [false, 'all', ['info', 'warning', 'error']],
    [true, 'all', ['debug', 'info', 'warning', 'error']],
    [true, 'errors', ['error']],
    [false, 'warnings', ['warning']],
  ] as const)('debug %s, level %s shows %o', (showDebug, level, shown) => {
    const lines = [line('debug'), line('info'), line('warning'), line('error')];
    expect(visibleLines(lines, showDebug, level).map((l) => l.severity)).toEqual(shown);
  });

  it('a new filter drops the lines at once and reads again', () => {
    const loaded = reduce(stateWith({}), { type: 'logs.loaded', lines: [line('info')], truncated: false, available: true }).state;
    const { state, effects } = reduce(loaded, { type: 'logs.tabSelected', filter: { source: 'engineStream' } });
    expect(state.logs).toMatchObject({ lines: [], phase: { kind: 'loading' }, busy: true });
    expect(effects).toEqual([{ kind: 'logs.read', filter: { source: 'engineStream' } }]);
  });

  it.each([
    ['an engine without logs', {}, { phase: { kind: 'empty', reason: 'logs.unavailable' }, available: false }],
    [
      'a refused protocol filter',
      { 'logs.read': engineError('E_INVALID_PARAMS') },
      { phase: { kind: 'empty', reason: 'logs.protocolUnsupported' } },
    ],
    [
      'another failure',
      { 'logs.read': engineError('E_BUSY') },
      { phase: { kind: 'error', failure: { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true } } },
    ],
  ])('%s', async (_name, engine, expected) => {
    const h = harness({ engine });
    h.store.dispatch({ type: 'logs.tabSelected', filter: { source: 'engineStream', protocol: 'awg' } });
    await settle();
    expect(h.calls[0]).toEqual({ op: 'logs.read', params: { limit: 5000, source: 'engine.stream', protocol: 'awg' } });
    expect(h.store.getState().logs).toMatchObject({ busy: false, ...expected });
  });

  it('an answer applies only to the latest request: a slow one for the tab left, or begun before a clear, is dropped', async () => {
    const record = (message: string) => ({ at: 't', level: 'INFO', source: 'service', message });
    const slow = { all: deferred<EngineAnswer>(), service: deferred<EngineAnswer>() };
    const h = harness({
      engine: {
        'logs.read': (params) => (params?.source === 'service' ? slow.service.promise : slow.all.promise),
        'logs.clear': {},
      },
    });
    h.store.dispatch({ type: 'logs.tabSelected', filter: { source: 'all' } });
    h.store.dispatch({ type: 'logs.tabSelected', filter: { source: 'service' } });
    slow.service.resolve({ records: [record('service line')] });
    await settle();
    slow.all.resolve({ records: [record('old tab line')] });
    await settle();
    expect(h.store.getState().logs).toMatchObject({ filter: { source: 'service' }, busy: false, lines: [{ message: 'service line' }] });

    slow.all = deferred<EngineAnswer>();
    h.store.dispatch({ type: 'logs.refreshRequested' });
    h.store.dispatch({ type: 'logs.tabSelected', filter: { source: 'all' } });
    h.store.dispatch({ type: 'logs.clearConfirmed' });
    await settle();
    slow.all.resolve({ records: [record('before the clear')] });
    await settle();
    expect(h.store.getState().logs).toMatchObject({ lines: [], phase: { kind: 'empty', reason: 'logs.empty' }, busy: false });
  });

  it('clears after the user confirms', async () => {
    const h = harness({
      engine: { 'logs.clear': {} },
      initial: reduce(stateWith({}), { type: 'logs.loaded', lines: [line('info')], truncated: false, available: true }).state,
    });
    h.store.dispatch({ type: 'logs.clearRequested' });
    expect(h.store.getState().shell.confirmation?.confirm).toEqual({ type: 'logs.clearConfirmed' });
    h.store.dispatch({ type: 'shell.confirmationAccepted' });
    await settle();
    expect(h.store.getState().logs).toMatchObject({ lines: [], phase: { kind: 'empty', reason: 'logs.empty' } });
  });

  it('saves the text form under a dated name in the interface language', () => {
    expect(logText([{ ...line('error', 'boom'), protocol: 'awg' }, line('info', 'ok')])).toBe(
      't\tERROR\tservice\tawg\tboom\nt\tINFO\tservice\t\tok',
    );
    expect(logFileName('ru', Date.parse('2026-12-18T23:30:00Z'))).toBe('журнал-ortavo-2026-12-18.txt');
    expect(logFileName('en', Date.parse('2026-12-18T00:00:00Z'))).toBe('ortavo-log-2026-12-18.txt');
    const { effects } = reduce(
      reduce(stateWith({}), { type: 'logs.loaded', lines: [line('info')], truncated: false, available: true }).state,
      { type: 'logs.saveRequested' },
    );
    expect(kinds(effects)).toEqual(['logs.save']);
  });
});

describe('journal', () => {
  it('writes an error without a code as "none", and a refused connect by its journal value', async () => {
    const writes: string[] = [];
    const h = harness({ host: { journalWrite: async (event, fields) => void writes.push(`${event} ${JSON.stringify(fields)}`) } });
    h.store.dispatch({ type: 'catalog.loadFailed', error: { messageKey: 'common.error.generic', safeCode: null, retryable: true } });
    h.store.dispatch({ type: 'connection.actionRefused', reason: 'commandInFlight' });
    await settle();
    expect(writes).toEqual([
      'error {"source":"catalog.loadFailed","code":"none","message":"common.error.generic"}',
      'connect_refused {"reason":"command_in_flight"}',
    ]);
  });

  it('a refused journal line goes only to the failure hook', async () => {
    const h = harness({ host: { journalWrite: async () => Promise.reject(new Error('journal.fields')) } });
    h.store.dispatch({ type: 'catalog.loadFailed', error: { messageKey: 'common.error.generic', safeCode: null, retryable: true } });
    await settle();
    expect(h.failed).toEqual(['journal.failed: journal.fields']);
    expect(h.types()).toEqual(['catalog.loadFailed']);
  });
});
