import { describe, expect, it } from 'vitest';
import { HostError } from '../../host/host-error';
import { deferred, engineError, harness, kinds, reduce, settle, stateWith } from '../../../test/store-harness';
import { importReport, proxyRecord, type Proxy } from '../records/proxy';
import type { AppState } from '../state';
import { handOverSecret } from '../secret-channel';
import { EMPTY_IMPORT } from './proxy-import';
import type { ProxiesSlice } from './proxies';

const engineProxy = (id: string, patch: Record<string, unknown> = {}) => ({
  id,
  displayName: id,
  host: `${id}.example`,
  doors: [
    { door: 'socks5', port: 1080 },
    { door: 'http', port: 3128 },
  ],
  preferredDoor: 'socks5',
  hasCredentials: false,
  rotationAvailable: false,
  expiry: { state: 'valid', expiresAt: '2027-01-01T00:00:00Z' },
  createdAt: '2026-12-01T00:00:00Z',
  source: 'text',
  countryCode: 'DE',
  pinnedToHome: false,
  ...patch,
});
const proxy = (id: string, patch: Record<string, unknown> = {}) => proxyRecord(engineProxy(id, patch)) as Proxy;

function withProxies(proxies: Proxy[], patch: Partial<ProxiesSlice> = {}): AppState {
  return stateWith({ connection: { link: 'ready' }, proxies: { proxies, phase: { kind: 'content' }, ...patch } });
}

const rotation = (phase: string, accessId = 'p1') => ({
  accessId,
  phase,
  runId: null,
  startedAt: null,
  settleUntil: null,
  cooldownUntil: null,
  probeAttempt: null,
  before: null,
  answer: null,
  last: null,
});

describe('proxies reducer', () => {
  it('opening a proxy route loads the list and journal once, and clears the search', () => {
    const state = withProxies([], { searchQuery: 'x' });
    const opened = reduce(state, { type: 'shell.settingsRouteOpened', route: 'proxy' });
    expect(kinds(opened.effects)).toEqual(expect.arrayContaining(['proxy.load', 'proxy.loadJournal']));
    expect(opened.state.proxies.searchQuery).toBe('');
    const within = reduce(opened.state, { type: 'shell.settingsRouteOpened', route: 'proxyImport' });
    expect(kinds(within.effects)).not.toContain('proxy.load');
  });

  it('an engine list equal to the current one changes nothing but reloads the journal', () => {
    const state = withProxies([proxy('p1'), proxy('p2')]);
    const same = reduce(state, { type: 'proxy.listChanged', proxies: [proxy('p1'), proxy('p2')] });
    expect(same.state.proxies).toBe(state.proxies);
    expect(kinds(same.effects)).toContain('proxy.loadJournal');
    const reordered = reduce(state, {
      type: 'proxy.listChanged',
      proxies: [
        proxy('p1', {
          doors: [
            { door: 'http', port: 3128 },
            { door: 'socks5', port: 1080 },
          ],
        }),
        proxy('p2'),
      ],
    });
    expect(reordered.state.proxies).not.toBe(state.proxies);
  });

  it.each([
    ['pinned to home elsewhere', { pinnedToHome: true }],
    ['moved to another host', { host: 'moved.example' }],
  ])('an engine list whose proxy was %s is taken, since the rows show it', (_name, patch) => {
    const state = withProxies([proxy('p1'), proxy('p2')]);
    const changed = reduce(state, { type: 'proxy.listChanged', proxies: [proxy('p1', patch), proxy('p2')] });
    expect(changed.state.proxies.proxies[0]).toMatchObject(patch);
  });

  it('a new list keeps the selection, pending removal and busy marks only of proxies still there', () => {
    const state = withProxies([proxy('p1'), proxy('p2')], { selectedId: 'p2', pendingForgetId: 'p2', busy: ['p1', 'p2'] });
    const next = reduce(state, { type: 'proxy.loaded', proxies: [proxy('p1')] }).state.proxies;
    expect(next).toMatchObject({ selectedId: null, pendingForgetId: null, busy: ['p1'] });
    expect(reduce(state, { type: 'proxy.loaded', proxies: [] }).state.proxies.phase).toEqual({
      kind: 'empty',
      reason: 'proxy.empty.title',
    });
  });

  it('a pasted list that repeats a stored proxy shows it held and not picked', () => {
    const state = reduce(withProxies([proxy('p1')]), { type: 'proxy.importOpened' }).state;
    const report = importReport({
      candidates: [
        {
          host: 'P1.EXAMPLE',
          name: 'same',
          doors: [
            { door: 'http', port: 3128 },
            { door: 'socks5', port: 1080 },
          ],
        },
        { host: 'p1.example', name: 'other doors', doors: [{ door: 'http', port: 8080 }] },
      ],
    });
    const choices = reduce(state, { type: 'proxy.importPreviewed', report }).state.proxies.import?.choices;
    expect(choices).toEqual([
      { held: true, selected: false, name: 'same' },
      { held: false, selected: true, name: 'other doors' },
    ]);
  });

  it('commits the picked fresh candidates, with edited names cleaned and unchanged ones sent empty', () => {
    const report = importReport({
      candidates: [
        { host: 'a', name: 'A' },
        { host: 'b', name: 'B' },
        { host: 'c', name: 'C' },
      ],
    });
    const edited = `\u0007 ${'n'.repeat(100)}\u007f`;
    const state = reduce(
      stateWith({}),
      { type: 'proxy.importOpened' },
      { type: 'proxy.importTextChanged', text: 'lines' },
      { type: 'proxy.importPreviewed', report },
      { type: 'proxy.importNameChanged', index: 0, name: edited },
      { type: 'proxy.importPickToggled', index: 1, selected: false },
    ).state;
    const commit = reduce(state, { type: 'proxy.importCommitRequested', text: 'lines' });
    expect(commit.effects).toEqual([
      {
        kind: 'proxy.importSelected',
        text: 'lines',
        door: null,
        fieldOrder: null,
        source: 'text',
        picks: [0, 2],
        names: ['n'.repeat(80), ''],
      },
    ]);
    expect(reduce(commit.state, { type: 'proxy.importCommitRequested', text: 'lines' }).effects).toEqual([]);
  });

  it('a commit with filed proxies merges them and closes the import; without, keeps the report', () => {
    const base = reduce(withProxies([proxy('p1')]), { type: 'proxy.importOpened' }).state;
    const filed = reduce(base, {
      type: 'proxy.importCommitted',
      report: importReport({}),
      filed: [proxy('p1', { displayName: 'renamed' }), proxy('p2')],
    }).state.proxies;
    expect(filed.import).toBeNull();
    expect(filed.proxies.map((p) => [p.id, p.displayName])).toEqual([
      ['p1', 'renamed'],
      ['p2', 'p2'],
    ]);
    const report = importReport({ candidates: [{ host: 'x', name: 'x' }] });
    expect(kinds(reduce(base, { type: 'proxy.importCommitted', report: importReport({}), filed: [proxy('p2')] }).effects)).toContain(
      'api.loadCatalog',
    );
    const kept = reduce(base, { type: 'proxy.importCommitted', report, filed: [] }).state.proxies;
    expect(kept.import).toMatchObject({ busy: false, report, choices: [{ selected: true }] });
  });

  it('proxies filed after the import route was left still join the list', () => {
    const committing = reduce(withProxies([proxy('p1')]), { type: 'proxy.importOpened' }, { type: 'proxy.importClosed' }).state;
    const filed = reduce(committing, { type: 'proxy.importCommitted', report: importReport({}), filed: [proxy('p2')] }).state.proxies;
    expect(filed.proxies.map((p) => p.id)).toEqual(['p1', 'p2']);
    expect(filed.import).toBeNull();
  });

  it('an answered question previews again with the door and the field order', () => {
    const state = reduce(stateWith({}), { type: 'proxy.importOpened' }, { type: 'proxy.importTextChanged', text: 'h:1:u:p' }).state;
    const answered = reduce(state, { type: 'proxy.importAnswered', door: 'http', fieldOrder: 'credentials_first' });
    expect(answered.effects).toEqual([
      { kind: 'proxy.import', text: 'h:1:u:p', commit: false, door: 'http', fieldOrder: 'credentials_first', source: 'text' },
    ]);
  });

  it('a rotation that ends while its proxy is selected reloads history then journal', () => {
    const state = withProxies([proxy('p1')], { selectedId: 'p1', busy: ['p1'] });
    const running = reduce(state, { type: 'proxy.rotationChanged', rotation: rotation('requesting') });
    expect(running.effects).toEqual([]);
    const done = reduce(running.state, { type: 'proxy.rotationChanged', rotation: rotation('idle') });
    expect(done.effects).toEqual([{ kind: 'proxy.loadHistory', proxyId: 'p1' }, { kind: 'proxy.loadJournal' }]);
    expect(done.state.proxies).toMatchObject({ historyLoading: true, busy: [] });
  });

  it('a check result applies only to the check of the same proxy', () => {
    const state = reduce(withProxies([proxy('p1'), proxy('p2')]), { type: 'proxy.checkRequested', proxyId: 'p2' }).state;
    expect(
      reduce(state, { type: 'proxy.checked', proxyId: 'p1', kind: 'measured', address: '1.2.3.4', elapsedMs: 5, reason: '' }).state,
    ).toBe(state);
    expect(
      reduce(state, { type: 'proxy.checked', proxyId: 'p2', kind: 'measured', address: '1.2.3.4', elapsedMs: 5, reason: '' }).state.proxies
        .check,
    ).toMatchObject({ running: false, address: '1.2.3.4' });
  });

  it('the credentials form keeps the user name only; a change clears its error', () => {
    const error = { messageKey: 'common.error.busy', safeCode: 'E_BUSY', retryable: true };
    const state = reduce(
      withProxies([proxy('p1')]),
      { type: 'proxy.credentialsOpened', proxyId: 'p1' },
      { type: 'proxy.credentialsSubmitted', password: handOverSecret('') },
      { type: 'proxy.credentialsFailed', error },
    ).state;
    expect(state.proxies.credentials).toEqual({ proxyId: 'p1', username: '', saving: false, error });
    expect(reduce(state, { type: 'proxy.credentialsUsernameChanged', username: 'bob' }).state.proxies.credentials).toEqual({
      proxyId: 'p1',
      username: 'bob',
      saving: false,
      error: null,
    });
  });
});

describe('proxy effects', () => {
  it('loads and maps the list; an engine without proxies turns the feature off', async () => {
    const h = harness({
      initial: stateWith({}),
      engine: { 'proxy.list': { proxies: [engineProxy('p1'), { host: 'no id' }] }, 'proxy.journal': { proxyJournal: [] } },
    });
    h.store.dispatch({ type: 'proxy.refreshRequested' });
    await settle();
    expect(h.store.getState().proxies.proxies).toEqual([proxy('p1')]);
    const off = harness({ initial: stateWith({}) });
    off.store.dispatch({ type: 'proxy.refreshRequested' });
    await settle();
    expect(off.store.getState().proxies).toMatchObject({ supported: false, phase: { kind: 'empty', reason: 'proxy.unavailable' } });
    expect(off.types()).not.toContain('proxy.loadFailed');
  });

  it('a list answer overtaken by an engine event is dropped', async () => {
    const answer = deferred<Record<string, unknown>>();
    const h = harness({ initial: stateWith({}), engine: { 'proxy.list': () => answer.promise, 'proxy.journal': { proxyJournal: [] } } });
    h.store.dispatch({ type: 'proxy.refreshRequested' });
    h.store.dispatch({ type: 'proxy.listChanged', proxies: [proxy('fresh')] });
    answer.resolve({ proxies: [engineProxy('stale')] });
    await settle();
    expect(h.store.getState().proxies.proxies.map((p) => p.id)).toEqual(['fresh']);
  });

  it('a file that is too large becomes the input failure without a request to the engine', async () => {
    const h = harness({
      initial: stateWith({}),
      host: {
        openTextFile: async () => {
          throw new HostError('E_HOST', 'tooLarge', 'file.open');
        },
      },
    });
    h.store.dispatch({ type: 'proxy.importOpened' });
    h.store.dispatch({ type: 'proxy.importFileRequested' });
    await settle();
    expect(h.calls).toEqual([]);
    expect(h.store.getState().proxies.import?.report.inputFailure).toBe('too_large');
  });

  it('a file read is previewed at once with its source', async () => {
    const h = harness({
      initial: stateWith({}),
      host: { openTextFile: async () => ({ chosen: true, fileName: 'list.txt', text: 'socks5://h:1080' }) },
      engine: { 'proxy.import': { report: { candidates: [{ host: 'h', name: 'h', doors: [{ door: 'socks5', port: 1080 }] }] } } },
    });
    h.store.dispatch({ type: 'proxy.importOpened' });
    h.store.dispatch({ type: 'proxy.importFileRequested' });
    await settle();
    expect(h.calls).toEqual([{ op: 'proxy.import', params: { text: 'socks5://h:1080', source: 'file', commit: false } }]);
    expect(h.store.getState().proxies.import).toMatchObject({ busy: false, source: 'file', choices: [{ selected: true }] });
  });

  it('the detail brings its rotation; the document is copied with the ephemeral clipboard and a failure is kept', async () => {
    const h = harness({
      initial: withProxies([proxy('p1')]),
      engine: {
        'proxy.get': {
          proxyDetail: {
            proxy: engineProxy('p1'),
            host: 'p1.example',
            username: 'bob',
            rotationUrl: 'https://rot.example/k',
            rotation: rotation('settling'),
          },
        },
        'proxy.rotations': { proxyRuns: [] },
        'proxy.document': { proxyDocument: { text: 'doc', fileName: 'p1.txt' } },
      },
      host: {
        clipboardEphemeral: async () => {
          throw new HostError('E_HOST', 'clipboard.failed', 'clipboard');
        },
      },
    });
    h.store.dispatch({ type: 'proxy.selected', proxyId: 'p1' });
    h.store.dispatch({ type: 'proxy.shareRequested', proxyId: 'p1' });
    await settle();
    expect(h.store.getState().proxies).toMatchObject({
      detail: { username: 'bob', rotationUrl: 'https://rot.example/k' },
      rotation: { phase: 'settling' },
      document: { text: 'doc' },
      busy: [],
    });
    h.store.dispatch({ type: 'proxy.documentCopied', text: 'doc' });
    await settle();
    expect(h.log).toContain('clipboardEphemeral ["doc"]');
    expect(h.store.getState().proxies.document?.copyFailure).toMatchObject({ retryable: false });
  });

  it('a failed operation clears the busy mark and keeps the failure; a forget removes the proxy', async () => {
    const h = harness({
      initial: withProxies([proxy('p1'), proxy('p2')]),
      engine: { 'proxy.door': engineError('E_INVALID_PARAMS'), 'proxy.forget': {} },
    });
    h.store.dispatch({ type: 'proxy.doorChosen', proxyId: 'p1', door: 'http' });
    h.store.dispatch({ type: 'proxy.forgetConfirmed', proxyId: 'p2' });
    await settle();
    expect(h.calls.slice(0, 2)).toEqual([
      { op: 'proxy.door', params: { proxyId: 'p1', door: 'http' } },
      { op: 'proxy.forget', params: { proxyId: 'p2' } },
    ]);
    expect(h.store.getState().proxies).toMatchObject({ busy: [], failure: { safeCode: 'E_INVALID_PARAMS' } });
    expect(h.store.getState().proxies.proxies.map((p) => p.id)).toEqual(['p1']);
  });

  it.each([
    ['a door answer without a proxy', { type: 'proxy.doorChosen', proxyId: 'p1', door: 'http' }, { 'proxy.door': {} }],
    [
      'a country answer with a proxy that has no id',
      { type: 'proxy.countrySubmitted', proxyId: 'p1', countryCode: 'FR' },
      { 'proxy.country': { proxy: { host: 'p1.example' } } },
    ],
    ['a rotation answer without a rotation', { type: 'proxy.rotateRequested', proxyId: 'p1' }, { 'proxy.rotate': { rotation: null } }],
    [
      'a rotation answer for no proxy',
      { type: 'proxy.rotateRequested', proxyId: 'p1' },
      { 'proxy.rotate': { rotation: { phase: 'idle' } } },
    ],
  ] as const)('%s is a failure: the proxy is not left busy', async (_name, action, engine) => {
    const h = harness({ initial: withProxies([proxy('p1')]), engine: { ...engine, 'proxy.journal': { proxyJournal: [] } } });
    h.store.dispatch(action);
    expect(h.store.getState().proxies.busy).toEqual(['p1']);
    await settle();
    expect(h.store.getState().proxies).toMatchObject({ busy: [], failure: { safeCode: 'E_INTERNAL' } });
    expect(h.store.getState().proxies.proxies).toEqual([proxy('p1')]);
  });

  it('a journal that cannot be read shows as empty and reports the failure', async () => {
    const h = harness({
      initial: withProxies([proxy('p1')], {
        journal: [{ at: 'x', action: 'import', outcome: 'succeeded', proxyId: null, code: null, count: null }],
      }),
      engine: { 'proxy.journal': engineError('E_BUSY'), 'proxy.list': { proxies: [] } },
    });
    h.store.dispatch({ type: 'proxy.refreshRequested' });
    await settle();
    expect(h.store.getState().proxies.journal).toEqual([]);
    expect(h.types()).toContain('proxy.loadFailed');
  });

  it('the empty import draft is what an opened import holds', () => {
    expect(reduce(stateWith({}), { type: 'proxy.importOpened' }).state.proxies.import).toBe(EMPTY_IMPORT);
  });
});
